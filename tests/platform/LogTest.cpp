#include "platform/Log.h"

#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace brimlow {
namespace {

using testing::CapturedLog;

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

TEST(LogTest, WithoutAJournalTheLineGoesToStandardError) {
    if (std::filesystem::exists("/run/systemd/journal/socket")) {
        GTEST_SKIP() << "a journal is reachable here";
    }
    ::testing::internal::CaptureStderr();
    Log::phone().error("폰 연결 키를 읽지 못했다: 키체인 오류 -25308 %d");
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("net.quillonworks.brimlow.mac:phone"), std::string::npos) << output;
    EXPECT_NE(output.find("error: 폰 연결 키를 읽지 못했다: 키체인 오류 -25308 %d\n"), std::string::npos)
        << output;
}

} // namespace
} // namespace brimlow
