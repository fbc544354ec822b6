#pragma once

#include <stdexcept>

namespace brimlow::LimitsCloud {

// Why a phone snapshot could not be read or published.
enum class Failure {
    noAccount,  // no usable cloud account
    unreadable, // the document cannot be opened, or its sealed form cannot be produced
};

// Carries a LimitsCloud::Failure.
class Error : public std::runtime_error {
public:
    explicit Error(Failure failure);

    Failure failure() const noexcept { return failure_; }

private:
    Failure failure_;
};

} // namespace brimlow::LimitsCloud
