#pragma once

// The application mode's one way in, for main to find with dlsym after opening the app library. Plain
// C: no C++ object or exception crosses from the library into the executable, which carries its own
// C++ runtime. Returns the process's exit status.
extern "C" int brimlow_run_application(int argc, char** argv);
