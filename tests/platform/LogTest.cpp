#include "platform/Log.h"

#include "platform/FileDescriptor.h"
#include "support/CapturedLog.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {
namespace {

using testing::CapturedLog;
using testing::TemporaryFolder;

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

// A journal of the test's own: a datagram socket bound in a temporary folder, which the log sends to
// while the object lives.
class PrivateJournal {
public:
    PrivateJournal() : socket_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (socket_.get() < 0 ||
            ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot bind " + path_);
        }
        previous_ = Log::replaceJournalSocket(path_);
    }
    ~PrivateJournal() { Log::replaceJournalSocket(previous_); }
    PrivateJournal(const PrivateJournal&) = delete;
    PrivateJournal& operator=(const PrivateJournal&) = delete;

    // The fields of the next entry that reached the socket, decoded as journald decodes them; empty
    // when none came within a second.
    std::map<std::string, std::string> next() const {
        pollfd ready{socket_.get(), POLLIN, 0};
        if (::poll(&ready, 1, 1000) != 1) {
            return {};
        }
        std::string bytes(1 << 16, '\0');
        const ssize_t length = ::recv(socket_.get(), bytes.data(), bytes.size(), 0);
        bytes.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        std::map<std::string, std::string> fields;
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::size_t equals = rest.find('=');
            if (end == std::string_view::npos) {
                throw std::runtime_error("an entry without its final line feed");
            }
            if (equals < end) {
                fields[std::string(rest.substr(0, equals))] = rest.substr(equals + 1, end - equals - 1);
                rest.remove_prefix(end + 1);
                continue;
            }
            // NAME, line feed, the length as 64-bit little-endian, the value, line feed.
            const std::string name(rest.substr(0, end));
            rest.remove_prefix(end + 1);
            std::uint64_t size = 0;
            for (int i = 7; i >= 0; --i) {
                size = size << 8 | static_cast<unsigned char>(rest.at(static_cast<std::size_t>(i)));
            }
            rest.remove_prefix(8);
            if (rest.size() < size + 1 || rest[size] != '\n') {
                throw std::runtime_error("a binary field that does not end where its length says");
            }
            fields[name] = rest.substr(0, size);
            rest.remove_prefix(size + 1);
        }
        return fields;
    }

private:
    TemporaryFolder folder_;
    std::string path_ = (folder_.path() / "socket").string();
    FileDescriptor socket_;
    std::string previous_;
};

TEST(LogTest, TheJournalGetsEachLineWithItsFields) {
    PrivateJournal journal;
    Log::cloud().info("보냄: 계정 2개");
    EXPECT_EQ(journal.next(),
              (std::map<std::string, std::string>{{"MESSAGE", "보냄: 계정 2개"},
                                                  {"PRIORITY", "6"},
                                                  {"SUBSYSTEM", "net.quillonworks.brimlow.mac"},
                                                  {"CATEGORY", "cloud"},
                                                  {"SYSLOG_IDENTIFIER", "brimlow"}}));
    // Line feeds, "=" and format directives stay the message's own.
    const std::vector<std::string> messages = {"폰 연결 키를 읽지 못했다:\n키체인 오류 -25308 %d %n",
                                               "PRIORITY=7\nCATEGORY=x", "a=b", "\n", ""};
    for (const std::string& message : messages) {
        Log::phone().error(message);
        const auto fields = journal.next();
        EXPECT_EQ(fields.size(), 5u) << message;
        EXPECT_EQ(fields.count("MESSAGE") ? fields.at("MESSAGE") : "(none)", message);
        EXPECT_EQ(fields.count("PRIORITY") ? fields.at("PRIORITY") : "(none)", "3") << message;
        EXPECT_EQ(fields.count("CATEGORY") ? fields.at("CATEGORY") : "(none)", "phone") << message;
    }
}

TEST(LogTest, WithoutAJournalTheLineGoesToStandardError) {
    TemporaryFolder folder;
    for (const std::string& socket : {(folder.path() / "missing").string(), folder.string()}) {
        const std::string previous = Log::replaceJournalSocket(socket);
        ::testing::internal::CaptureStderr();
        Log::phone().error("폰 연결 키를 읽지 못했다: 키체인 오류 -25308 %d");
        const std::string output = ::testing::internal::GetCapturedStderr();
        Log::replaceJournalSocket(previous);
        EXPECT_NE(output.find("net.quillonworks.brimlow.mac:phone"), std::string::npos) << output;
        EXPECT_NE(output.find("error: 폰 연결 키를 읽지 못했다: 키체인 오류 -25308 %d\n"), std::string::npos)
            << output;
    }
}

TEST(LogTest, ASinkTakesTheLinesInPlaceOfTheJournal) {
    PrivateJournal journal;
    {
        CapturedLog captured;
        Log::setup().info("잡힘");
        EXPECT_EQ(captured.lines("setup", Log::Level::info), std::vector<std::string>{"잡힘"});
    }
    EXPECT_TRUE(journal.next().empty());
    Log::setup().info("저널로");
    EXPECT_EQ(journal.next()["MESSAGE"], "저널로");
}

} // namespace
} // namespace brimlow
