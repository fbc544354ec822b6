#pragma once

// The application's ways in, for main to find with dlsym after opening the app library. Plain C: no C++
// object or exception crosses from the library into the executable, which carries its own C++ runtime.
// Each returns the process's exit status.

// The application mode.
extern "C" int brimlow_run_application(int argc, char** argv);

// Only makes the application object, which opens the platform to draw on, and quits: 0 where it opened,
// UpdateTrial::noPlatformStatus where the toolkit found nothing to draw on.
extern "C" int brimlow_open_platform(int argc, char** argv);
