/*
 * Turns a captured exception back into text by rethrowing it and catching it by type.
 */
#include "platform/ExceptionText.h"

namespace brimlow {

std::string exceptionText(const std::exception_ptr& failure, std::string_view unknown) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return std::string(unknown);
    }
}

} // namespace brimlow
