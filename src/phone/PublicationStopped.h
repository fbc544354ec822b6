#pragma once

#include <stdexcept>

namespace brimlow::LimitsCloud {

// Thrown when a send stops because its caller no longer wants it; a stop, not a failure.
class PublicationStopped : public std::runtime_error {
public:
    enum class Reason { superseded };

    explicit PublicationStopped(Reason reason = Reason::superseded)
        : std::runtime_error("The publication was superseded."), reason_(reason) {}

    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

} // namespace brimlow::LimitsCloud
