#pragma once

#include <QApplication>

#include <memory>

namespace brimlow {

// Makes the application object, which opens the platform to draw on, and tells a platform it could not
// open from a crash. While the object is being made, a fatal message from Qt means that it found nothing
// to draw on: no display to connect to, or no platform plugin that would start there. Such a start could
// show no window whatever the release, so the process then ends with UpdateTrial::noPlatformStatus once
// Qt has printed why, instead of aborting as Qt would. Once the object stands, Qt's fatal messages are
// its own again: a crash like any other.
std::unique_ptr<QApplication> openPlatform(int& argc, char** argv);

} // namespace brimlow
