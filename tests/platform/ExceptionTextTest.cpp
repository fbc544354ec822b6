/*
 * Checks that exceptionText returns a standard exception's what() text, and for any other thrown
 * value a fallback: "unknown error" unless the caller passes its own.
 */
#include "platform/ExceptionText.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brimlow {
namespace {

TEST(ExceptionTextTest, AStandardExceptionGivesItsDescriptionAnythingElseTheFallback) {
    EXPECT_EQ(exceptionText(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
    EXPECT_EQ(exceptionText(std::make_exception_ptr(42)), "unknown error");
    EXPECT_EQ(exceptionText(std::make_exception_ptr(42), "알 수 없는 오류"), "알 수 없는 오류");
}

} // namespace
} // namespace brimlow
