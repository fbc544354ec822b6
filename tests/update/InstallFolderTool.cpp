// One step of the installed folder's update in a process of its own, so that a test can trace the
// system calls it makes, make some of them fail, or kill it at one of them:
//   brimlow_install_folder_tool install FOLDER STAGED BUILD
//   brimlow_install_folder_tool rollback FOLDER     (decides and finishes a rollback of the trial)
//   brimlow_install_folder_tool finish FOLDER       (finishes a rollback that was decided)
//   brimlow_install_folder_tool drop-stale FOLDER
//   brimlow_install_folder_tool confirm FOLDER
// What the step logs goes to standard error, one line each.
#include "platform/InstallFolder.h"
#include "platform/Log.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    brimlow::Log::replaceSink(
        [](const brimlow::Log::Entry& entry) { std::fprintf(stderr, "%s\n", entry.message.c_str()); });
    try {
        const std::string step = argc > 2 ? argv[1] : "";
        const brimlow::InstallFolder folder(argc > 2 ? argv[2] : "");
        if (step == "install" && argc == 5) {
            folder.install(argv[3], std::stoull(argv[4]));
            return 0;
        }
        if (step == "rollback" && argc == 3) {
            return folder.decideRollback() &&
                           folder.finishRollback() == brimlow::InstallFolder::Rollback::restored
                       ? 0
                       : 1;
        }
        if (step == "finish" && argc == 3) {
            return folder.finishRollback() == brimlow::InstallFolder::Rollback::restored ? 0 : 1;
        }
        if (step == "drop-stale" && argc == 3) {
            return folder.dropStaleTrial() ? 0 : 1;
        }
        if (step == "take-up" && argc == 3) {
            folder.takeUpKeptReleases();
            return 0;
        }
        if (step == "confirm" && argc == 3) {
            return folder.trialBuild() && folder.confirmTrial(*folder.trialBuild()) ? 0 : 1;
        }
        std::fputs("usage: brimlow_install_folder_tool install FOLDER STAGED BUILD | rollback FOLDER | "
                   "finish FOLDER | drop-stale FOLDER | take-up FOLDER | confirm FOLDER\n",
                   stderr);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
