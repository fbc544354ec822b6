/*
 * Tests the status-line helpers one at a time. parseStatuslineRateLimits turns the status JSON
 * into windows, statuslineAccount picks an account name, trimmingLineBreaks trims,
 * runNextStatusline runs a chained shell command and recordStatuslineLimits stores windows.
 * rateLimits builds a status object with a five_hour window and an optional seven_day one, so each
 * case can vary one field.
 */
#include "connectors/StatusLineCommand.h"

#include "limits/HomeFolder.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

using namespace std::chrono_literals;
using Window = LimitsFile::Window;

std::string rateLimits(const std::string& fiveHour, const std::string& sevenDay = "") {
    std::string members = "\"five_hour\": " + fiveHour;
    if (!sevenDay.empty()) {
        members += ", \"seven_day\": " + sevenDay;
    }
    return "{\"model\": {\"id\": \"x\"}, \"rate_limits\": {" + members + "}}";
}

// Percentages are clamped to 0 to 100 and rounded to one decimal: 12.25 becomes 12.3, 0.05 becomes
// 0.1 and 99.95 rounds up to 100. JSON true and false count as 1 and 0.
TEST(StatusLineCommandTest, UsedPercentageIsClampedAndRoundedToOneDecimal) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"12.25", 12.3}, {"0.05", 0.1}, {"-5", 0},    {"0", 0},   {"150", 100},
        {"99.95", 100},  {"true", 1},   {"false", 0}, {"42", 42},
    };
    for (const auto& [given, stored] : cases) {
        const auto windows = parseStatuslineRateLimits(rateLimits("{\"used_percentage\": " + given + "}"));
        ASSERT_EQ(windows.size(), 1u) << given;
        EXPECT_DOUBLE_EQ(windows.at("five_hour").usedPercentage, stored) << given;
    }
}

// resets_at is truncated toward zero, so 100.9 gives 100 and -1.5 gives -1. It is dropped when it
// does not fit in int64 or is not a number, and the window is kept without it.
TEST(StatusLineCommandTest, ResetTimeIsTruncatedOrDropped) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"100.9", 100},
        {"-1.5", -1},
        {"1e300", std::nullopt},
        {"1767225600", 1767225600},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"\"1767225600\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [given, resetsAt] : cases) {
        const auto windows =
            parseStatuslineRateLimits(rateLimits("{\"used_percentage\": 10, \"resets_at\": " + given + "}"));
        ASSERT_EQ(windows.size(), 1u) << given;
        EXPECT_EQ(windows.at("five_hour").resetsAt, resetsAt) << given;
    }
}

// A window needs a numeric used_percentage, so a string value, an empty object or a non-object
// five_hour is skipped. Any input without a rate_limits object gives no windows.
TEST(StatusLineCommandTest, OnlyUsableWindowsAreTaken) {
    EXPECT_EQ(
        parseStatuslineRateLimits(rateLimits(R"({"used_percentage": "12"})", R"({"used_percentage": 7})")),
        (LimitsFile::Windows{{"seven_day", Window{7, std::nullopt}}}));
    EXPECT_EQ(parseStatuslineRateLimits(rateLimits("{}", R"({"used_percentage": 7, "resets_at": 5})")),
              (LimitsFile::Windows{{"seven_day", Window{7, 5}}}));
    EXPECT_EQ(parseStatuslineRateLimits(rateLimits("[]", R"({"resets_at": 5})")), LimitsFile::Windows{});
    for (const std::string input : {"", "not json", "[]", "{}", "3", R"({"rate_limits": []})",
                                    R"({"rate_limits": {}})", R"({"other": 1})"}) {
        EXPECT_TRUE(parseStatuslineRateLimits(input).empty()) << input;
    }
}

// Nesting 64 arrays inside the outer object passes the depth limit and discards the whole status,
// even though the usable window comes before it; 63 still parse.
TEST(StatusLineCommandTest, StatusNestedTooDeeplyIsNotRead) {
    const std::string windows = R"({"used_percentage": 7})";
    // The outer object is the first level.
    const std::string fits = R"({"rate_limits": {"five_hour": )" + windows + R"(}, "x": )" +
                             std::string(63, '[') + std::string(63, ']') + "}";
    EXPECT_EQ(parseStatuslineRateLimits(fits).size(), 1u);
    const std::string deep = R"({"rate_limits": {"five_hour": )" + windows + R"(}, "x": )" +
                             std::string(64, '[') + std::string(64, ']') + "}";
    EXPECT_TRUE(parseStatuslineRateLimits(deep).empty());
}

// Only the first --account counts. A valid value wins, while an absent, empty or space-holding
// value falls back to the suffix after .claude- in the config folder, and otherwise to default. A
// slash makes the name unusable, and an unusable first value is not rescued by a later valid one.
TEST(StatusLineCommandTest, AccountFromTheFirstAccountArgumentElseTheConfigFolder) {
    using Arguments = std::vector<std::string>;
    const std::string exe = "/usr/bin/brimlow";
    const std::vector<std::tuple<Arguments, std::optional<std::string>, std::string>> cases = {
        {{exe, "--statusline", "--account", "work"}, std::nullopt, "work"},
        {{exe, "--statusline", "--account", "업무2"}, std::nullopt, "업무2"},
        {{exe, "--statusline", "--account"}, "/home/me/.claude-team", "team"},
        {{exe, "--statusline", "--account", ""}, "/home/me/.claude-team", "team"},
        {{exe, "--statusline", "--account", "a b"}, "/home/me/.claude-team", "team"},
        {{exe, "--statusline", "--account", "a/b"}, std::nullopt, "default"},
        {{exe, "--statusline", "--account", "a b", "--account", "work"}, std::nullopt, "default"},
        {{exe, "--statusline"}, std::nullopt, "default"},
        {{exe, "--statusline"}, "/home/me/.claude", "default"},
    };
    for (const auto& [arguments, configDir, account] : cases) {
        EXPECT_EQ(statuslineAccount(arguments, configDir), account) << arguments.back();
    }
}

// Only line breaks are trimmed, including multi-byte ones, vertical tab and form feed; spaces and
// tabs at the ends stay, and so do breaks inside the text.
TEST(StatusLineCommandTest, TrimsLineBreaksAtBothEndsOnly) {
    EXPECT_EQ(trimmingLineBreaks("\n\nabc\n\n"), "abc");
    EXPECT_EQ(trimmingLineBreaks("a\nb\n"), "a\nb");
    EXPECT_EQ(trimmingLineBreaks("\r\n \tx \r\n"), " \tx ");
    EXPECT_EQ(trimmingLineBreaks("\xE2\x80\xA8x\xC2\x85\xE2\x80\xA9\v\f"), "x");
    EXPECT_EQ(trimmingLineBreaks("\xE2\x80\xA6"), "\xE2\x80\xA6"); // an ellipsis is not a line break
    EXPECT_EQ(trimmingLineBreaks("\n\n"), "");
}

// The command's output comes back untrimmed, whatever its exit status. The result is nullopt when
// the output is not valid UTF-8 or the command is killed by a signal. A megabyte of input sent to
// a command that never reads it still returns.
TEST(StatusLineCommandTest, ChainedCommandOutput) {
    EXPECT_EQ(runNextStatusline("printf '\\n\\nabc\\n\\n'", "", 5s), "\n\nabc\n\n");
    EXPECT_EQ(runNextStatusline("cat", "{\"json\": 1}", 5s), "{\"json\": 1}");
    EXPECT_EQ(runNextStatusline("printf x; exit 1", "", 5s), "x");
    EXPECT_EQ(runNextStatusline("true", std::string(1 << 20, 'i'), 5s), "");
    EXPECT_EQ(runNextStatusline("printf '\\377'", "", 5s), std::nullopt);
    EXPECT_EQ(runNextStatusline("kill -KILL $$", "", 5s), std::nullopt);
}

// The chained command runs without BRIMLOW_NEXT_STATUSLINE, so a command that runs the status line
// again cannot chain without end.
TEST(StatusLineCommandTest, ChainedCommandCannotSeeTheChainingVariable) {
    testing::ScopedEnvironment chaining("BRIMLOW_NEXT_STATUSLINE", "echo loop");
    EXPECT_EQ(runNextStatusline("printf '%s' \"${BRIMLOW_NEXT_STATUSLINE-unset}\"", "", 5s), "unset");
}

// A background sleep that holds the output open must not keep the run going past its 300 ms limit.
// Output already printed is discarded, and both runs give nullopt within three seconds in all.
TEST(StatusLineCommandTest, ChainedCommandTimeLimitHoldsAgainstAGrandchild) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runNextStatusline("sleep 30 & printf early", "", 300ms), std::nullopt);
    EXPECT_EQ(runNextStatusline("sleep 30", "", 300ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// The first call writes claude-work.json. The same windows 299 seconds later are skipped, and 301
// seconds later they are written again.
TEST(StatusLineCommandTest, RecordsOnlyWhatIsNewOrDue) {
    testing::TemporaryHome home;
    const LimitsFile::Windows windows = {{"five_hour", Window{20, 2'000'000'000}}};
    const double now = 1'767'225'600;
    EXPECT_TRUE(recordStatuslineLimits(windows, "work", now, limitsDirectoryURL()));
    EXPECT_TRUE(std::filesystem::exists(limitsDirectoryURL() / "claude-work.json"));
    EXPECT_FALSE(recordStatuslineLimits(windows, "work", now + 299, limitsDirectoryURL()));
    EXPECT_TRUE(recordStatuslineLimits(windows, "work", now + 301, limitsDirectoryURL()));
    // A store that cannot happen counts as not written.
    testing::ScopedEnvironment blocked("BRIMLOW_HOME", "/proc/version");
    EXPECT_FALSE(recordStatuslineLimits(windows, "work", now, limitsDirectoryURL()));
}

} // namespace
} // namespace brimlow
