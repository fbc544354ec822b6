/*
 * Builds the update failure exception and turns each failure kind into the sentence shown to the
 * user, taken from UpdateTexts. The detail is filled in only for the kinds whose sentence has a
 * place for it.
 */
#include "update/UpdateError.h"

#include "update/UpdateTexts.h"

namespace brimlow {

// The runtime_error message holds only the failure's number, so what() never carries the detail;
// for example, serverError gives "update failure 5".
UpdateError::UpdateError(Failure failure, QString detail)
    : std::runtime_error("update failure " + std::to_string(static_cast<int>(failure))), failure_(failure),
      detail_(std::move(detail)) {}

QString UpdateError::text() const {
    switch (failure_) {
    case Failure::noFeed:
        return UpdateTexts::noFeed;
    case Failure::badAddress:
        return UpdateTexts::badAddress;
    case Failure::unreachable:
        return UpdateTexts::unreachable;
    case Failure::timedOut:
        return UpdateTexts::timedOut;
    case Failure::tooLarge:
        return UpdateTexts::tooLarge;
    case Failure::serverError:
        // Only serverError and the four folder failures use the detail. The HTTP status or the
        // folder goes into the sentence's %1.
        return QString(UpdateTexts::serverError).arg(detail_);
    case Failure::feedInvalid:
        return UpdateTexts::feedInvalid;
    case Failure::refused:
        return UpdateTexts::refused;
    case Failure::notWritable:
        return QString(UpdateTexts::notWritable).arg(detail_);
    case Failure::notReplaceable:
        return QString(UpdateTexts::notReplaceable).arg(detail_);
    case Failure::notReleaseFolder:
        return QString(UpdateTexts::notReleaseFolder).arg(detail_);
    case Failure::cannotSwap:
        return QString(UpdateTexts::cannotSwap).arg(detail_);
    case Failure::lengthMismatch:
        return UpdateTexts::lengthMismatch;
    case Failure::badSignature:
        return UpdateTexts::badSignature;
    case Failure::artifactInvalid:
        return UpdateTexts::artifactInvalid;
    case Failure::releaseMismatch:
        return UpdateTexts::releaseMismatch;
    case Failure::installFailed:
        return UpdateTexts::installFailed;
    case Failure::heldUp:
        return UpdateTexts::heldUp;
    case Failure::rollbackUnfinished:
        return UpdateTexts::rollbackUnfinished;
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; such a
    // value reads as a failed install.
    return UpdateTexts::installFailed;
}

} // namespace brimlow
