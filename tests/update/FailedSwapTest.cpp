// A swap of the installed folder that fails for another reason than a file system that cannot swap two
// names (here EIO, as a failing disk gives it), after the updater's own test found that names swap: the
// test sets a seccomp filter on the whole process as the update is offered, so only the install's swap
// meets it. The filter stays for good, so this executable holds nothing else.
#include "platform/InstallFolder.h"
#include "support/CapturedLog.h"
#include "support/RefusedCalls.h"
#include "update/SelfUpdateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using Failure = UpdateError::Failure;

class FailedSwap : public SelfUpdate {};

// No other session holds the install up, so nothing waits for the next start: the failure is shown and
// logged, and the release is gone, now and at the quit.
TEST_F(FailedSwap, AnInstallTheUserChoseIsShownAsFailedAndNothingWaitsForTheNextStart) {
    servePublicRelease(artifact);
    makeUpdater();
    record->whenOffered = [] {
        ASSERT_TRUE(RefusedCalls::nameExchange(EIO).setForProcess()) << std::strerror(errno);
    };
    CapturedLog log;
    runCheckTheUserAskedFor();
    EXPECT_EQ(record->failures, std::vector<Failure>{Failure::installFailed});
    EXPECT_TRUE(record->installsAtNextStart.empty());
    const std::vector<std::string> errors = log.lines("update", Log::Level::error);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& line) {
        return line.starts_with("업데이트하지 못했어요: 업데이트를 설치하지 못했어요.") &&
               line.find(std::strerror(EIO)) != std::string::npos;
    })) << ::testing::PrintToString(errors);
    EXPECT_TRUE(relaunched.empty());
    EXPECT_EQ(installedVersion(), "1.0.0");
    const InstallFolder folder(installed.string());
    EXPECT_FALSE(fs::exists(folder.pending()));
    EXPECT_FALSE(software().hasStagedUpdate());
    quitApplication();
    EXPECT_FALSE(fs::exists(folder.pending()));
    EXPECT_FALSE(fs::exists(folder.previous()));
    EXPECT_FALSE(folder.isOnTrial());
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
} // namespace brimlow::testing
