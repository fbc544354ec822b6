#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace brimlow {

// The description a failure carries: what() of a standard exception, `unknown` for anything else.
std::string exceptionText(const std::exception_ptr& failure, std::string_view unknown = "unknown error");

} // namespace brimlow
