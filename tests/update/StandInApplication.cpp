// An application library that stands in for a release's in the watcher's tests, behind the real
// executable: it appends the version of its folder (the file VERSION) to the file that
// BRIMLOW_TEST_STARTS names, then does what the file "behaviour" in its folder says:
//   abort   aborts a moment later, as a release whose start fails after its library loaded
//   fail    exits with an error a moment later, as a release that gives up on its start
//   noplatform  exits at once as a release whose toolkit found nothing to draw on
//   quit    exits with success at once, as when the user quits in the first seconds
//   run     says that it runs and ends its trial a moment later, as a release that starts well (while
//           another process holds the update lock, its watcher ends the trial), and runs a little longer
// Asked whether it opens the platform (the watcher's question to the release it knows), it answers as
// the file "platform" in its folder says: "none" for a place where no window can open, as the toolkit
// says there, else that it opens.
#include "platform/InstallFolder.h"
#include "platform/ReleaseMarkerFile.h"
#include "platform/RunningExecutable.h"
#include "update/UpdateTrial.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string contentOf(const std::string& path) {
    std::ifstream file(path);
    std::string text(std::istreambuf_iterator<char>(file), {});
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int brimlow_run_application(int, char**) {
    using namespace std::chrono_literals;
    const std::string folder = brimlow::runningExecutableFolder().value_or(".");
    if (const char* starts = std::getenv("BRIMLOW_TEST_STARTS")) {
        std::ofstream(starts, std::ios::app) << contentOf(folder + "/VERSION") << "\n";
    }
    const std::string behaviour = contentOf(folder + "/behaviour");
    if (behaviour == "abort") {
        std::this_thread::sleep_for(300ms);
        std::abort();
    }
    if (behaviour == "noplatform") {
        std::fputs("could not connect to display\n", stderr);
        return brimlow::UpdateTrial::noPlatformStatus;
    }
    if (behaviour == "fail") {
        std::this_thread::sleep_for(300ms);
        return 1;
    }
    if (behaviour == "run") {
        const std::optional<brimlow::FileDescriptor> report = brimlow::UpdateTrial::takeReportChannel();
        std::this_thread::sleep_for(200ms);
        if (report) {
            brimlow::UpdateTrial::reportRunning(*report);
        }
        brimlow::InstallFolder(folder).confirmTrial(brimlow::releaseMarkerBuild(folder).value_or(0));
        std::this_thread::sleep_for(500ms);
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int brimlow_open_platform(int, char**) {
    const std::string folder = brimlow::runningExecutableFolder().value_or(".");
    if (contentOf(folder + "/platform") == "none") {
        std::fputs("could not connect to display\n", stderr);
        return brimlow::UpdateTrial::noPlatformStatus;
    }
    return 0;
}
