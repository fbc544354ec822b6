#include "phone/format/LimitsCloudError.h"

namespace brimlow::LimitsCloud {

namespace {
// The generic description of an error that brings no text of its own.
const char* describe(Failure failure) {
    switch (failure) {
    case Failure::noAccount:
        return "The operation couldn't be completed. (LimitsCloud.Failure error 0.)";
    case Failure::unreadable:
        return "The operation couldn't be completed. (LimitsCloud.Failure error 1.)";
    }
    return "The operation couldn't be completed.";
}
} // namespace

Error::Error(Failure failure) : std::runtime_error(describe(failure)), failure_(failure) {}

} // namespace brimlow::LimitsCloud
