// Codex polling: one poll at a time with one queued, readings dropped by a selection change, failures
// that keep the last good reading, and a limits folder whose lock is held.
#include "model/AppTestSupport.h"
#include "model/FakeCodex.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brimlow::testing {
namespace {

// Each test builds its model through makeModel, which routes Codex reads to the FakeCodex and the
// binary lookup to the executable member; the test then answers or fails the fake's pending reads
// one at a time and checks the model's flags, statuses and stored files.
class HelperModelCodexPollTest : public ::testing::Test {
protected:
    // The base Codex folder is always an account; these tests read only the folders they make.
    std::unique_ptr<HelperModel> makeModel() {
        const CodexAccounts::Selection selection{{}, {(fixture.home.path() / ".codex").string()}};
        fixture.defaults.setData("codexAccounts", selection.toJson().dump());
        auto options = fixture.options();
        options.readCodex = codex.operation();
        options.findCodex = [this] { return executable; };
        return fixture.makeModel(std::move(options));
    }

    // Reads codex-<key>.json from the limits folder into a Reading with the middle field left
    // nullopt; a missing or unparsable file gives nullopt, which is what EXPECT_FALSE relies on to
    // show nothing was stored.
    std::optional<CodexPoller::Reading> storedReading(const std::string& key) const {
        const auto bytes = readWholeFile((fixture.limitsFolder() / ("codex-" + key + ".json")).string());
        const auto file = bytes ? LimitsFile::fromFileData(*bytes) : std::nullopt;
        if (!file) {
            return std::nullopt;
        }
        return CodexPoller::Reading{file->windows, std::nullopt, file->planTier};
    }

    // Returns false when the event loop gives up before exactly count reads are pending at the
    // fake, so ASSERT_TRUE stops the test instead of answering a read that never started.
    bool waitForReads(std::size_t count) {
        return runEventLoopUntil([&] { return codex.pending.size() == count; });
    }

    ModelFixture fixture;
    FakeCodex codex;
    // Tests that need codex to be missing reset this, so findCodex returns nullopt.
    std::optional<std::filesystem::path> executable = "/opt/codex/bin/codex";
};

// One read for the work folder is pending; three more request-and-poll rounds during it must
// collapse into a single queued poll, so the fake sees two reads in all and the second answer, 20,
// is the one kept.
TEST_F(HelperModelCodexPollTest, RequestsDuringAPollQueueExactlyOneMore) {
    const auto work = fixture.codexFolder(".codex-work");
    const auto model = makeModel();
    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));
    EXPECT_EQ(codex.pending[0]->folder, work);

    for (int request = 0; request < 3; ++request) {
        model->requestCodexPoll();
        model->pollCodex();
    }
    drainEventLoop();
    EXPECT_TRUE(model->pollingCodex());
    EXPECT_TRUE(model->codexPollRequested());
    EXPECT_EQ(codex.pending.size(), 1u);

    codex.answer(codexReading(10));
    ASSERT_TRUE(waitForReads(1)) << "the queued poll follows";
    codex.answer(codexReading(20));
    drainEventLoop();
    EXPECT_EQ(codex.started, 2);
    EXPECT_FALSE(model->pollingCodex());
    EXPECT_FALSE(model->codexPollRequested());
    EXPECT_EQ(storedReading("work"), codexReading(20));
    EXPECT_EQ(model->receivedCodex().at("work"), codexReading(20));
    // Only the ending of the status text is checked, since the rest of the text is not fixed here.
    EXPECT_TRUE(model->codexAccountStatuses().at(work.string()).ends_with("에 받음"));
    EXPECT_EQ(model->codexStatus(), std::nullopt);
}

// With codexEnabled stored false, pollCodex must start no read and raise neither the polling flag
// nor the request flag.
TEST_F(HelperModelCodexPollTest, ARequestWhileCodexIsOffChangesNothing) {
    fixture.codexFolder(".codex-work");
    fixture.defaults.setBool("codexEnabled", false);
    const auto model = makeModel();
    model->pollCodex();
    drainEventLoop();
    EXPECT_EQ(codex.started, 0);
    EXPECT_FALSE(model->pollingCodex());
    EXPECT_FALSE(model->codexPollRequested());
}

// The connection revision is raised while the read is pending, so its answer must be dropped:
// nothing is received, stored or given a status, yet the earlier codexStatus is still cleared.
TEST_F(HelperModelCodexPollTest, ASelectionChangeDuringAReadDropsTheReading) {
    const auto work = fixture.codexFolder(".codex-work");
    const auto model = makeModel();
    model->setCodexStatus("earlier");
    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));

    model->raiseCodexConnectionRevision();
    codex.answer(codexReading(10));
    drainEventLoop();
    EXPECT_FALSE(model->pollingCodex());
    EXPECT_TRUE(model->receivedCodex().empty());
    EXPECT_FALSE(storedReading("work"));
    EXPECT_FALSE(model->codexAccountStatuses().contains(work.string()));
    EXPECT_EQ(model->codexStatus(), std::nullopt) << "the poll still went through every account";
}

// Accounts a and b are read in turn; the first round stores 10 and 20, with the unknown plan
// "enterprise-unknown" stored as no tier.
TEST_F(HelperModelCodexPollTest, AFailedAccountKeepsItsLastReadingAndTheNextIsStillRead) {
    const auto first = fixture.codexFolder(".codex-a");
    const auto second = fixture.codexFolder(".codex-b");
    const auto model = makeModel();
    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
    ASSERT_TRUE(waitForReads(1));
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
    // For each failure case, a fails and b answers 30: a's status becomes the case's text while
    // its file and received reading stay at 10, and the request at the end of each pass starts the
    // next pass's reads.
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
        model->requestCodexPoll();
    }
    // The loop's last request leaves one more poll, whose two reads are answered so the test does
    // not end with a read still pending.
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
}

// With no executable found, the poll sets a codexStatus text, starts no read and gives no account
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

// An exclusive flock taken on the limits folder's .lock through a separate descriptor conflicts
// with any other open of that file, including one by the same process, so the model's store fails
// without the test blocking.
TEST_F(HelperModelCodexPollTest, AHeldLimitsLockFailsTheStoreInsteadOfBlocking) {
    const auto work = fixture.codexFolder(".codex-work");
    const auto model = makeModel();
    std::filesystem::create_directories(fixture.limitsFolder());
    const int lock = ::open((fixture.limitsFolder() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
    ASSERT_TRUE(runEventLoopUntil([&] { return !model->pollingCodex(); }));
    // A held lock shows the same account status as the timedOut failure, while the reading is
    // still kept in memory.
    EXPECT_EQ(model->codexAccountStatuses().at(work.string()), "codex가 답하지 않았어요");
    EXPECT_EQ(model->receivedCodex().at("work"), codexReading(10)) << "the reading is kept";
    EXPECT_FALSE(storedReading("work"));
    ::close(lock);

    model->requestCodexPoll();
    ASSERT_TRUE(waitForReads(1));
    codex.answer(codexReading(10));
    ASSERT_TRUE(runEventLoopUntil([&] { return !model->pollingCodex(); }));
    EXPECT_EQ(storedReading("work"), codexReading(10)) << "the next poll stores it";
}

// The default lookup and read, against a fake `codex app-server` script in the home folder.
class DefaultCodexReadTest : public ::testing::Test {
protected:
    // Writes an sh script at ~/.local/bin/codex in which receive reads one input line and say
    // prints its argument as one line, followed by the given conversation, makes it
    // owner-executable, and creates the base .codex folder.
    void writeCodex(const std::string& conversation) {
        const auto path = fixture.home.path() / ".local" / "bin" / "codex";
        writeText(path, "#!/bin/sh\nreceive() { IFS= read -r line; }\nsay() { printf '%s\\n' \"$1\"; }\n" +
                            conversation + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        codexPath = path;
        fixture.codexFolder(".codex");
    }

    // Empty findCodex and readCodex leave the model to find and read codex on its own.
    std::unique_ptr<HelperModel> makeModel() {
        auto options = fixture.options();
        options.findCodex = {};
        options.readCodex = {};
        return fixture.makeModel(std::move(options));
    }

    ModelFixture fixture;
    std::filesystem::path codexPath;
};

// The script reads a request, answers id 1, reads two more lines, then answers id 2 with a
// 10080-minute primary window, unlimited credits and plan "plus", which the model must show as a
// seven_day window, a "plus" tier and no credits line.
TEST_F(DefaultCodexReadTest, FindsCodexInTheHomeFolderAndReadsItOnAWorkerThread) {
    writeCodex(R"(receive
say '{"id":1,"result":{}}'
receive
receive
say '{"id":2,"result":{"rateLimits":{"primary":{"usedPercent":42.5,"windowDurationMins":10080,"resetsAt":4102444800},"credits":{"hasCredits":true,"unlimited":true},"planType":"plus"}}}')");
    // Any executable among the candidate paths that come before the home folder's codex would be
    // found first, so the test is skipped on such a machine.
    for (const auto& earlier : CodexPoller::candidatePaths(fixture.home.path(), {})) {
        if (earlier == codexPath) {
            break;
        }
        if (ClaudeCodeSetup::isExecutableFile(earlier.string())) {
            GTEST_SKIP() << "this machine has codex at " << earlier;
        }
    }
    const auto model = makeModel();
    EXPECT_EQ(model->codexBinary(), codexPath);

    model->requestCodexPoll();
    ASSERT_TRUE(runEventLoopUntil([&] { return model->receivedCodex().contains("default"); }, 20000));
    ASSERT_TRUE(runEventLoopUntil([&] { return !model->pollingCodex(); }));
    const auto& reading = model->receivedCodex().at("default");
    EXPECT_EQ(reading.windows, (LimitsFile::Windows{{"seven_day", {42.5, 4102444800}}}));
    EXPECT_EQ(reading.planType, "plus");
    ASSERT_EQ(model->limits().size(), 1u) << "the stored reading is shown at once";
    EXPECT_EQ(model->limits()[0].planTier, "plus");
    SubscriptionLimits card = model->limits()[0];
    EXPECT_EQ(model->codexCreditsText(card), CodexCredits::Line{std::nullopt}) << "unlimited credits";
}

// The script records that it started in $CODEX_HOME and then sleeps 60 seconds; once the started
// file shows up in .codex, the model is destroyed and the global thread pool must drain within its
// 20000 ms wait, well before the sleep ends.
TEST_F(DefaultCodexReadTest, AReadUnderWayEndsWhenTheModelGoesAway) {
    writeCodex("echo started > \"$CODEX_HOME/started\"\nsleep 60");
    auto model = makeModel();
    model->requestCodexPoll();
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return std::filesystem::exists(fixture.home.path() / ".codex" / "started"); }, 20000));

    model.reset();
    QThreadPool::globalInstance()->waitForDone(20000);
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    drainEventLoop();
}

} // namespace
} // namespace brimlow::testing
