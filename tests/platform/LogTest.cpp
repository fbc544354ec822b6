/*
 * Checks Log's categories and where their lines go: to a sink installed by CapturedLog, to a
 * journal socket, or to standard error. LogJournal points Log at a private journal socket with
 * replaceJournalSocket and restores the previous path when destroyed, so each test reads the exact
 * fields Log sent. The tests cover field encoding, entries too large for one datagram, the
 * fallback to standard error, echoing, and a journal that stops reading, where logging must
 * neither block nor lose a line.
 */
#include "platform/Log.h"

#include "support/CapturedLog.h"
#include "support/PrivateJournal.h"
#include "support/TemporaryHome.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brimlow {
namespace {

using testing::CapturedLog;
using testing::PrivateJournal;
using testing::TemporaryFolder;
using namespace std::chrono_literals;

// CapturedLog records each entry with its subsystem, category, level and message.
TEST(LogTest, EachCategoryWritesUnderTheApplicationSubsystemAtItsLevel) {
    CapturedLog captured;
    Log::cloud().info("보냄: 계정 2개");
    Log::phone().error("안드로이드로 못 보냄: CloudKit 오류 7");
    Log::setup().info("100% done %s %n");

    ASSERT_EQ(captured.entries.size(), 3u);
    EXPECT_EQ(captured.entries[0].subsystem, "net.quillonworks.brimlow.mac");
    EXPECT_EQ(captured.entries[0].category, "cloud");
    EXPECT_EQ(captured.entries[0].level, Log::Level::info);
    EXPECT_EQ(captured.entries[0].message, "보냄: 계정 2개");
    EXPECT_EQ(captured.entries[1].category, "phone");
    EXPECT_EQ(captured.entries[1].level, Log::Level::error);
    EXPECT_EQ(captured.entries[2].category, "setup");
    EXPECT_EQ(captured.entries[2].message, "100% done %s %n") << "messages are never read as formats";
}

// The log sent to a journal of the test's own while the object lives.
class LogJournal : public PrivateJournal {
public:
    // The base is built first, so path() already names the private socket when
    // replaceJournalSocket swaps it in and returns the old path.
    explicit LogJournal(Start start = Start::reading)
        : PrivateJournal(start), previous_(Log::replaceJournalSocket(path())) {}
    // Restoring the old path keeps later code from sending to a socket that no longer exists.
    ~LogJournal() { Log::replaceJournalSocket(previous_); }
    LogJournal(const LogJournal&) = delete;
    LogJournal& operator=(const LogJournal&) = delete;

    // The fields of the next entry; empty when none came within a second.
    std::map<std::string, std::string> nextFields() {
        const auto entry = next();
        return entry ? entry->fields : std::map<std::string, std::string>{};
    }

private:
    std::string previous_;
};

TEST(LogTest, TheJournalGetsEachLineWithItsFields) {
    LogJournal journal;
    Log::cloud().info("보냄: 계정 2개");
    // Info maps to journal priority 6 and error to 3, the syslog levels.
    EXPECT_EQ(journal.nextFields(),
              (std::map<std::string, std::string>{{"MESSAGE", "보냄: 계정 2개"},
                                                  {"PRIORITY", "6"},
                                                  {"SUBSYSTEM", "net.quillonworks.brimlow.mac"},
                                                  {"CATEGORY", "cloud"},
                                                  {"SYSLOG_IDENTIFIER", "brimlow"}}));
    // Line feeds, "=" and format directives stay the message's own.
    const std::vector<std::string> messages = {"폰 연결 키를 읽지 못했다:\n키체인 오류 -25308 %d %n",
                                               "PRIORITY=7\nCATEGORY=x", "a=b", "\n", ""};
    // A message that looks like fields, or is a lone line feed or empty, must still arrive as
    // exactly five fields, with MESSAGE holding it unchanged.
    for (const std::string& message : messages) {
        Log::phone().error(message);
        const auto fields = journal.nextFields();
        EXPECT_EQ(fields.size(), 5u) << message;
        EXPECT_EQ(fields.count("MESSAGE") ? fields.at("MESSAGE") : "(none)", message);
        EXPECT_EQ(fields.count("PRIORITY") ? fields.at("PRIORITY") : "(none)", "3") << message;
        EXPECT_EQ(fields.count("CATEGORY") ? fields.at("CATEGORY") : "(none)", "phone") << message;
    }
}

TEST(LogTest, AnEntryTooLargeForADatagramReachesTheJournalWholeInASealedMemoryFile) {
    LogJournal journal;
    // Each far over what one datagram may hold (the socket's send buffer, about 208 KiB by default);
    // the second is sent as a binary field, for its line feeds.
    std::string lines;
    for (int line = 0; lines.size() < (1u << 20); ++line) {
        lines += "폰 연결 키를 읽지 못했다 " + std::to_string(line) + "\n";
    }
    for (const std::string& message : {std::string(1u << 20, 'a'), lines}) {
        ::testing::internal::CaptureStderr();
        Log::phone().error(message);
        const std::string output = ::testing::internal::GetCapturedStderr();
        // Empty standard error shows that the entry did not fall back there.
        EXPECT_TRUE(output.empty()) << output.size() << " bytes went to standard error";
        auto entry = journal.next();
        ASSERT_TRUE(entry) << "nothing reached the journal";
        EXPECT_EQ(entry->fileSeals, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL)
            << "the entry comes in a memory file that can no longer change";
        EXPECT_EQ(entry->fields.size(), 5u);
        // EXPECT_TRUE with == keeps a failure from printing both megabyte strings; the sizes are
        // streamed instead.
        EXPECT_TRUE(entry->message() == message)
            << "a message of " << entry->message().size() << " bytes instead of " << message.size();
        EXPECT_EQ(entry->fields["CATEGORY"], "phone");
        EXPECT_EQ(entry->fields["PRIORITY"], "3");
    }
}

TEST(LogTest, WithoutAJournalTheLineGoesToStandardError) {
    TemporaryFolder folder;
    // One path has nothing at it and the other is a folder that is not a socket, so sending fails
    // in both cases.
    for (const std::string& socket : {(folder.path() / "missing").string(), folder.string()}) {
        const std::string previous = Log::replaceJournalSocket(socket);
        ::testing::internal::CaptureStderr();
        Log::phone().error("폰 연결 키를 읽지 못했다: 키체인 오류 -25308 %d");
        const std::string output = ::testing::internal::GetCapturedStderr();
        Log::replaceJournalSocket(previous);
        // The fallback line names subsystem and category together and keeps format directives as
        // plain text.
        EXPECT_NE(output.find("net.quillonworks.brimlow.mac:phone"), std::string::npos) << output;
        EXPECT_NE(output.find("error: 폰 연결 키를 읽지 못했다: 키체인 오류 -25308 %d\n"), std::string::npos)
            << output;
    }
}

// A log that echoes to standard error puts each line there exactly once, whether the journal took it
// or not, and the journal still gets it where there is one.
TEST(LogTest, AnEchoingLogWritesEachLineToStandardErrorOnce) {
    const Log echoing("update", Log::Echo::standardError);
    // Counts every occurrence, stepping one past each match, so a doubled echo shows as 2.
    const auto timesOnStandardError = [&echoing](const std::string& message) {
        ::testing::internal::CaptureStderr();
        echoing.info(message);
        const std::string output = ::testing::internal::GetCapturedStderr();
        std::size_t count = 0;
        for (auto at = output.find(message); at != std::string::npos; at = output.find(message, at + 1)) {
            ++count;
        }
        return count;
    };
    {
        LogJournal journal;
        EXPECT_EQ(timesOnStandardError("새 버전을 확인하지 않았어요"), 1u);
        EXPECT_EQ(journal.nextFields()["MESSAGE"], "새 버전을 확인하지 않았어요");
    }
    TemporaryFolder folder;
    // With the journal missing, the standard-error fallback must not double the echo.
    const std::string previous = Log::replaceJournalSocket((folder.path() / "missing").string());
    EXPECT_EQ(timesOnStandardError("저널이 없어요"), 1u);
    Log::replaceJournalSocket(previous);
}

TEST(LogTest, AJournalThatStopsReadingHoldsUpNoThreadThatLogs) {
    // Its socket queues a few entries (net.unix.max_dgram_qlen: 10, or 512 where systemd sets it); the
    // rest, the large entry last, find the queue full.
    LogJournal journal(LogJournal::Start::paused);
    constexpr int lines = 2000;
    const std::string large(1u << 20, 'a');
    ::testing::internal::CaptureStderr();
    std::promise<void> logged;
    std::thread logger([&] {
        for (int line = 0; line < lines; ++line) {
            Log::phone().error("line " + std::to_string(line));
        }
        Log::phone().error(large);
        logged.set_value();
    });
    // A bound that shows only that no line waits for the journal.
    EXPECT_EQ(logged.get_future().wait_for(10s), std::future_status::ready)
        << "logging waits for the journal";
    journal.resume(); // lets a logger that waits go on
    logger.join();
    const std::string output = ::testing::internal::GetCapturedStderr();

    // Every line reached the journal or, past what its queue took, standard error: none was lost.
    std::multiset<std::string> reached;
    // Drains the journal until 500 ms pass with no entry.
    while (const auto entry = journal.next(500ms)) {
        reached.insert(entry->message());
    }
    const std::size_t inJournal = reached.size();
    std::istringstream errorLines(output);
    for (std::string line; std::getline(errorLines, line);) {
        const std::string prefix = "brimlow [net.quillonworks.brimlow.mac:phone] error: ";
        // Lines not in the fallback format are marked, so they make the comparison fail instead of
        // vanishing.
        reached.insert(line.starts_with(prefix) ? line.substr(prefix.size()) : "(not a log line) " + line);
    }
    // Fewer than 2000 lines in the journal shows that the queue did overflow, so the fallback path
    // was exercised.
    EXPECT_LT(inJournal, static_cast<std::size_t>(lines)) << "the journal took every line";
    std::multiset<std::string> expected{large};
    for (int line = 0; line < lines; ++line) {
        expected.insert("line " + std::to_string(line));
    }
    // Comparing multisets catches lost lines and doubled lines alike.
    EXPECT_TRUE(reached == expected) << reached.size() << " lines reached the journal or standard error of "
                                     << expected.size();
    EXPECT_NE(output.find(large), std::string::npos) << "the large entry did not go to standard error";
}

TEST(LogTest, ASinkTakesTheLinesInPlaceOfTheJournal) {
    LogJournal journal;
    {
        // While the sink lives, it takes the line.
        CapturedLog captured;
        Log::setup().info("잡힘");
        EXPECT_EQ(captured.lines("setup", Log::Level::info), std::vector<std::string>{"잡힘"});
    }
    // An empty map after the one-second wait shows that the captured line never reached the
    // journal.
    EXPECT_TRUE(journal.nextFields().empty());
    Log::setup().info("저널로");
    // Once the sink is gone, lines go to the journal again.
    EXPECT_EQ(journal.nextFields()["MESSAGE"], "저널로");
}

} // namespace
} // namespace brimlow
