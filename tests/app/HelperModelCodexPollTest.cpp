// Codex polling: one poll at a time with one queued, readings dropped by a selection change, failures
// that keep the last good reading, and a limits folder whose lock is held.
#include "app/AppTestSupport.h"
#include "app/FakeCodex.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brimlow::testing {
namespace {

class HelperModelCodexPollTest : public ::testing::Test {
protected:
    // The base Codex folder is always an account; these tests read only the folders they make.
    std::unique_ptr<HelperModel> makeModel() {
        // The selection is stored before the model is built, so the model loads it at
        // construction.
        const CodexAccounts::Selection selection{{}, {(fixture.home.path() / ".codex").string()}};
        fixture.defaults.setData("codexAccounts", selection.toJson().dump());
        auto options = fixture.options();
        // Reads go to the fake, which holds each one in `pending` until the test answers or fails
        // it, so a test steps a poll one account at a time.
        options.readCodex = codex.operation();
        // Tests reset `executable` to act as a machine with no codex.
        options.findCodex = [this] { return executable; };
        return fixture.makeModel(std::move(options));
    }

    std::optional<CodexPoller::Reading> storedReading(const std::string& key) const {
        // A folder named ".codex-work" is stored under the key "work", as the tests below check.
        const auto bytes = readWholeFile((fixture.limitsFolder() / ("codex-" + key + ".json")).string());
        const auto file = bytes ? LimitsFile::fromFileData(*bytes) : std::nullopt;
        if (!file) {
            return std::nullopt;
        }
        // The file keeps the windows and the plan tier only, so the middle field is left empty for
        // comparison.
        return CodexPoller::Reading{file->windows, std::nullopt, file->planTier};
    }

    // False when the wait ends before exactly `count` reads are outstanding.
    bool waitForReads(std::size_t count) {
        return runEventLoopUntil([&] { return codex.pending.size() == count; });
    }

    ModelFixture fixture;
    FakeCodex codex;
    std::optional<std::filesystem::path> executable = "/opt/codex/bin/codex";
};

TEST_F(HelperModelCodexPollTest, RequestsDuringAPollQueueExactlyOneMore) {
    const auto work = fixture.codexFolder(".codex-work");
    const auto model = makeModel();
    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));
    EXPECT_EQ(codex.pending[0]->folder, work);

    // Three more requests and three direct polls while one read is outstanding collapse into a
    // single queued poll, so only one read is pending and `started` ends at 2, not 8.
    for (int request = 0; request < 3; ++request) {
        model->requestCodexPoll();
        model->pollCodex();
    }
    drainEventLoop();
    EXPECT_TRUE(model->pollingCodex());
    EXPECT_TRUE(model->codexPollRequested());
    EXPECT_EQ(codex.pending.size(), 1u);

    // Answering finishes the first poll, and the queued one then starts a new read.
    codex.answer(codexReading(10));
    ASSERT_TRUE(waitForReads(1)) << "the queued poll follows";
    codex.answer(codexReading(20));
    drainEventLoop();
    EXPECT_EQ(codex.started, 2);
    EXPECT_FALSE(model->pollingCodex());
    EXPECT_FALSE(model->codexPollRequested());
    EXPECT_EQ(storedReading("work"), codexReading(20));
    EXPECT_EQ(model->receivedCodex().at("work"), codexReading(20));
    // A stored account's status ends with the received suffix, and the overall status is cleared.
    EXPECT_TRUE(model->codexAccountStatuses().at(work.string()).ends_with("에 받음"));
    EXPECT_EQ(model->codexStatus(), std::nullopt);
}

TEST_F(HelperModelCodexPollTest, ARequestWhileCodexIsOffChangesNothing) {
    fixture.codexFolder(".codex-work");
    fixture.defaults.setBool("codexEnabled", false);
    const auto model = makeModel();
    // With Codex switched off, even a direct poll starts no read and queues nothing.
    model->pollCodex();
    drainEventLoop();
    EXPECT_EQ(codex.started, 0);
    EXPECT_FALSE(model->pollingCodex());
    EXPECT_FALSE(model->codexPollRequested());
}

TEST_F(HelperModelCodexPollTest, ASelectionChangeDuringAReadDropsTheReading) {
    const auto work = fixture.codexFolder(".codex-work");
    const auto model = makeModel();
    model->setCodexStatus("earlier");
    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));

    // Raising the revision while the read is outstanding makes its answer stale: nothing is stored
    // in memory or on disk and the account gets no status, yet the poll finishes.
    model->raiseCodexConnectionRevision();
    codex.answer(codexReading(10));
    drainEventLoop();
    EXPECT_FALSE(model->pollingCodex());
    EXPECT_TRUE(model->receivedCodex().empty());
    EXPECT_FALSE(storedReading("work"));
    EXPECT_FALSE(model->codexAccountStatuses().contains(work.string()));
    EXPECT_EQ(model->codexStatus(), std::nullopt) << "the poll still went through every account";
}

TEST_F(HelperModelCodexPollTest, AFailedAccountKeepsItsLastReadingAndTheNextIsStillRead) {
    const auto first = fixture.codexFolder(".codex-a");
    const auto second = fixture.codexFolder(".codex-b");
    const auto model = makeModel();
    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
    ASSERT_TRUE(waitForReads(1));
    // Reads go in folder order, so this answer belongs to ".codex-b".
    codex.answer(codexReading(20, "enterprise-unknown"));
    ASSERT_TRUE(runEventLoopUntil([&] { return !model->pollingCodex(); }));
    EXPECT_EQ(storedReading("b"), codexReading(20, std::nullopt))
        << "an unknown plan is stored without a tier";

    fixture.clock.advance(300);
    model->requestCodexPoll();
    const struct {
        CodexPoller::Failure::Case failure;
        const char* text;
    } failures[] = {
        {CodexPoller::Failure::Case::timedOut, "codex가 답하지 않았어요"},
        {CodexPoller::Failure::Case::noLimits,
         "한도가 없어요. 이 계정으로 Codex에 로그인했는지 확인해 주세요."},
        {CodexPoller::Failure::Case::server,
         "조회하지 못했어요. 이 계정으로 Codex에 로그인했는지 확인해 주세요."},
    };
    // Each failure hits account "a" while "b" succeeds: "a" shows the failure text and keeps its
    // first reading in memory and on disk, while "b" gets the new one.
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.text);
        ASSERT_TRUE(waitForReads(1));
        codex.fail(codexFailure(failure.failure));
        ASSERT_TRUE(waitForReads(1));
        codex.answer(codexReading(30));
        ASSERT_TRUE(runEventLoopUntil([&] { return !model->pollingCodex(); }));
        EXPECT_EQ(model->codexAccountStatuses().at(first.string()), failure.text);
        EXPECT_EQ(storedReading("a"), codexReading(10)) << "the old file stays";
        EXPECT_EQ(model->receivedCodex().at("a"), codexReading(10));
        EXPECT_EQ(storedReading("b"), codexReading(30));
        EXPECT_TRUE(model->codexAccountStatuses().at(second.string()).ends_with("에 받음"));
        // Queues the next round, which the next pass of the loop steps through.
        model->requestCodexPoll();
    }
    // The request from the loop's last pass starts one more round of two reads, answered here.
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
}

// Without an executable, the poll only sets the overall status: no read starts and no account gets
// a status.
TEST_F(HelperModelCodexPollTest, WithoutCodexThePollSaysSoAndReadsNothing) {
    fixture.codexFolder(".codex-work");
    executable.reset();
    const auto model = makeModel();
    model->requestCodexPoll();
    ASSERT_TRUE(runEventLoopUntil([&] { return model->codexStatus().has_value(); }));
    EXPECT_EQ(*model->codexStatus(), "codex를 못 찾았어요. ChatGPT 앱이나 codex CLI를 설치해 주세요.");
    EXPECT_EQ(codex.started, 0);
    EXPECT_TRUE(model->codexAccountStatuses().empty());
}

TEST_F(HelperModelCodexPollTest, AHeldLimitsLockFailsTheStoreInsteadOfBlocking) {
    const auto work = fixture.codexFolder(".codex-work");
    const auto model = makeModel();
    std::filesystem::create_directories(fixture.limitsFolder());
    const int lock = ::open((fixture.limitsFolder() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    // Taken by the test before any poll, so the model finds the lock already held.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
    ASSERT_TRUE(runEventLoopUntil([&] { return !model->pollingCodex(); }));
    // A store that cannot take the lock reports the same text as the timedOut failure above, while
    // the reading stays in memory.
    EXPECT_EQ(model->codexAccountStatuses().at(work.string()), "codex가 답하지 않았어요");
    EXPECT_EQ(model->receivedCodex().at("work"), codexReading(10)) << "the reading is kept";
    EXPECT_FALSE(storedReading("work"));
    ::close(lock);

    // With the lock released, a new poll stores the reading.
    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
    ASSERT_TRUE(runEventLoopUntil([&] { return !model->pollingCodex(); }));
    EXPECT_EQ(storedReading("work"), codexReading(10)) << "the next poll stores it";
}

} // namespace
} // namespace brimlow::testing
