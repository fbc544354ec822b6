#pragma once

namespace brimlow {

// Makes the application object's start tell a platform it could not open from a crash. While the
// application object is being made, a fatal message from Qt means that it found nothing to draw on:
// no display to connect to, or no platform plugin that would start there. Such a start could show no
// window whatever the release, so while this lives the process ends with UpdateTrial::noPlatformStatus
// once Qt has printed why, instead of aborting as Qt would.
class PlatformOpening {
public:
    PlatformOpening();
    ~PlatformOpening();
    PlatformOpening(const PlatformOpening&) = delete;
    PlatformOpening& operator=(const PlatformOpening&) = delete;

    // The application object stands: Qt's fatal messages are its own again.
    void opened() noexcept;

private:
    bool opening_ = true;
};

} // namespace brimlow
