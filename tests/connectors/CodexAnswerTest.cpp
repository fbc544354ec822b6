/*
 * CodexPoller::readingFromResult turns the "result" of a Codex rate-limits answer into a Reading.
 * A Reading holds limit windows keyed by "five_hour" or "seven_day", each with a used percentage
 * and an optional reset time, plus optional credits and a plan type. The tests feed it answers
 * from the fixtures folder. They also check parseDecimal, which reads a balance string into a
 * CodexDecimal.
 */
#include "connectors/CodexAnswer.h"
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

using CodexPoller::Reading;
using Window = LimitsFile::Window;

// The "result" of an answer kept in the fixtures folder.
nlohmann::json resultOf(const std::string& fixture) {
    // value() throws when the fixture is missing and at() throws when it has no "result", so a
    // broken fixture fails the test instead of passing quietly.
    return nlohmann::json::parse(readWholeFile(std::string(BRIMLOW_CODEX_FIXTURES) + "/" + fixture).value())
        .at("result");
}

CodexDecimal decimal(const std::string& whole, const std::string& fraction = "") {
    // Takes the digits before and after the decimal point as separate strings.
    return CodexDecimal(whole, fraction);
}

TEST(CodexAnswerTest, readsBothWindowsCreditsAndPlanType) {
    const Reading reading = CodexPoller::readingFromResult(resultOf("answer-both-windows.json"));
    // Each window from the answer is keyed by its duration name, along with its percentage and
    // reset time.
    EXPECT_EQ(reading.windows, (LimitsFile::Windows{{"seven_day", Window{42.25, 1767225600}},
                                                    {"five_hour", Window{7, 1767200000}}}));
    EXPECT_EQ(reading.credits, (CodexCredits{true, false, decimal("1234", "567")}));
    EXPECT_EQ(reading.planType, "pro");
}

TEST(CodexAnswerTest, limitsOfTheCodexIdWinOverTheGeneralLimits) {
    const Reading reading = CodexPoller::readingFromResult(resultOf("answer-by-limit-id.json"));
    // Only the Codex id's single window is kept, and its plan type and credits replace the general
    // ones.
    EXPECT_EQ(reading.windows, (LimitsFile::Windows{{"five_hour", Window{12.5, 1767200000}}}));
    EXPECT_EQ(reading.planType, "plus");
    EXPECT_EQ(reading.credits, std::nullopt);
}

TEST(CodexAnswerTest, fallsBackToTheGeneralLimitsWithoutACodexId) {
    const Reading withoutCodex =
        CodexPoller::readingFromResult(resultOf("answer-by-limit-id-without-codex.json"));
    EXPECT_EQ(withoutCodex.windows, (LimitsFile::Windows{{"five_hour", Window{90, std::nullopt}}}));
    EXPECT_EQ(withoutCodex.planType, "team");

    // An empty per-id map behaves the same as having no Codex id.
    nlohmann::json emptyById = resultOf("answer-by-limit-id.json");
    emptyById["rateLimitsByLimitId"] = nlohmann::json::object();
    EXPECT_EQ(CodexPoller::readingFromResult(emptyById).windows,
              (LimitsFile::Windows{{"five_hour", Window{90, std::nullopt}}}));
}

TEST(CodexAnswerTest, clampsPercentagesAndDropsUnrepresentableResetTimes) {
    const Reading reading = CodexPoller::readingFromResult(resultOf("answer-out-of-range.json"));
    // Percentages are clamped to the 0 to 100 range. A reset time outside what the field can hold
    // becomes none, while -1 is kept.
    EXPECT_EQ(reading.windows,
              (LimitsFile::Windows{{"five_hour", Window{100, std::nullopt}}, {"seven_day", Window{0, -1}}}));
    // Mistyped credit members read as false and a numeric balance as none; the windows still count.
    EXPECT_EQ(reading.credits, (CodexCredits{false, false, std::nullopt}));
    EXPECT_EQ(reading.planType, std::nullopt);

    const Reading range = CodexPoller::readingFromResult(resultOf("answer-reset-range.json"));
    // INT64_MAX is still representable and is kept, while a reset time beyond it is dropped.
    EXPECT_EQ(range.windows, (LimitsFile::Windows{{"five_hour", Window{1, INT64_MAX}},
                                                  {"seven_day", Window{2, std::nullopt}}}));
}

TEST(CodexAnswerTest, thePrimaryEntryWinsWhenBothNameTheSameWindow) {
    EXPECT_EQ(CodexPoller::readingFromResult(resultOf("answer-same-duration.json")).windows,
              (LimitsFile::Windows{{"five_hour", Window{30, std::nullopt}}}));
}

TEST(CodexAnswerTest, nullEmptyAndUnknownWindowsGiveNoWindows) {
    const Reading nulls = CodexPoller::readingFromResult(resultOf("answer-null-windows.json"));
    // Null windows give no windows, but the unlimited flag in credits is still read.
    EXPECT_TRUE(nulls.windows.empty());
    EXPECT_EQ(nulls.credits, (CodexCredits{false, true, std::nullopt}));
    EXPECT_EQ(nulls.planType, std::nullopt);

    EXPECT_TRUE(CodexPoller::readingFromResult(resultOf("answer-unusable-windows.json")).windows.empty());
    // An empty result, or a rateLimits value that is not an object, also gives no windows.
    EXPECT_TRUE(CodexPoller::readingFromResult(nlohmann::json::object()).windows.empty());
    EXPECT_TRUE(CodexPoller::readingFromResult({{"rateLimits", "none"}}).windows.empty());
}

TEST(CodexAnswerTest, decimalTextIsStrict) {
    // Surrounding blanks are trimmed, including Unicode space separators, but a newline is not.
    // Leading zeros of the whole part and trailing zeros of the fraction are dropped. There must
    // be digits on both sides of a point. Signs, exponents, grouping marks and non-ASCII digits
    // are rejected.
    const std::vector<std::pair<std::string, std::optional<CodexDecimal>>> cases{
        {"12.345", decimal("12", "345")},
        {"0.29", decimal("0", "29")},
        {"007", decimal("7")},
        {" \t12.50 ", decimal("12", "5")},
        {"\u00a012\u3000", decimal("12")}, // Unicode space separators are blanks too
        {"12.", std::nullopt},
        {".5", std::nullopt},
        {"1,234", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"1e3", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12\n", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"١٢", std::nullopt}, // digits of other scripts are not ASCII digits
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(CodexPoller::parseDecimal(text), expected) << "text: [" << text << "]";
    }
}

} // namespace
} // namespace brimlow
