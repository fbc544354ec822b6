/*
 * Runs the poller against the real codex tool installed at the BRIMLOW_CODEX_PEER path, and skips
 * when that path is not executable. One test reads with an empty account home and expects the
 * tool's own authentication error as a server Failure. It then waits for each process carrying
 * that CODEX_HOME to end. The other test expects a folder that does not exist to be reported as
 * folderMissing.
 */
#include "connectors/CodexPoller.h"

#include "CodexProcessWatch.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace brimlow {
namespace {

using namespace std::chrono_literals;

// The real Codex command-line tool, installed into the build folder by scripts/prepare-test-peers.
TEST(CodexRealPeerTest, anAccountWithoutLoginIsReportedAsTheServersFailure) {
    const std::filesystem::path codex = BRIMLOW_CODEX_PEER;
    if (::access(codex.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the Codex command-line tool is not installed at " << codex
                     << " (scripts/prepare-test-peers installs it with npm)";
    }
    testing::TemporaryFolder codexHome;
    // PATH points nowhere, so the tool can run only through what the poller itself puts on PATH.
    testing::ScopedEnvironment shortPath("PATH", "/nonexistent");

    try {
        CodexPoller::read(codex, codexHome.path(), 60s);
        ADD_FAILURE() << "a read without login gave a reading";
    } catch (const CodexPoller::Error& error) {
        // The pinned version's own words reach the caller unchanged.
        EXPECT_EQ(error.failure(),
                  CodexPoller::Failure::server("codex account authentication required to read rate limits"));
    }

    // Processes are found by the exact CODEX_HOME entry in their /proc environment, which also
    // catches any child that kept that environment.
    const std::string entry = "CODEX_HOME=" + codexHome.string();
    EXPECT_TRUE(testing::becomesTrue([&] { return testing::runningProcessesWithEnvironment(entry).empty(); }))
        << "a codex process is left behind";
}

TEST(CodexRealPeerTest, aMissingAccountFolderIsReportedAsSuchNotAsAMissingCodex) {
    const std::filesystem::path codex = BRIMLOW_CODEX_PEER;
    if (::access(codex.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the Codex command-line tool is not installed at " << codex;
    }
    testing::TemporaryFolder place;
    try {
        CodexPoller::read(codex, place.path() / "gone", 60s);
        ADD_FAILURE() << "a read of a missing folder gave a reading";
    } catch (const CodexPoller::Error& error) {
        EXPECT_EQ(error.failure(), (CodexPoller::Failure{CodexPoller::Failure::Case::folderMissing, {}}));
    }
}

} // namespace
} // namespace brimlow
