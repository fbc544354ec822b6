/*
 * CodexCredits::balanceText turns credits into a card line. An unlimited account gives an empty
 * line. Otherwise the balance is cut down to two decimal places on its digits and grouped with the
 * given symbols. An account with no credits, no balance, or a balance below 0.01 gives nothing.
 * CodexCredits::text wraps an amount, or its absence, into the card's wording.
 */
#include "connectors/CodexCredits.h"
#include "connectors/CodexAnswer.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

using Line = CodexCredits::Line;

// Each NumberSymbols holds the decimal separator and then the grouping separator.
const CodexCredits::NumberSymbols english{".", ","};
const CodexCredits::NumberSymbols german{",", "."};

CodexCredits withBalance(const std::string& text, bool hasCredits = true) {
    // Goes through parseDecimal, so a malformed balance gives no balance at all.
    return CodexCredits{hasCredits, false, CodexPoller::parseDecimal(text)};
}

TEST(CodexCreditsTest, balanceIsRoundedDownOnItsDigits) {
    // Digits are cut, not rounded, so "12.345" shows "12.34". Trailing zeros are dropped. Amounts
    // below 0.01, and zero, show no line. A 30-digit whole part is grouped without any loss of
    // precision.
    const std::vector<std::pair<std::string, std::optional<Line>>> cases{
        {"12.345", Line{"12.34"}},
        {"0.29", Line{"0.29"}}, // would become 0.28 through a binary double
        {"4.35", Line{"4.35"}},
        {"5", Line{"5"}},
        {"5.50", Line{"5.5"}},
        {"0.01", Line{"0.01"}},
        {"0.004", std::nullopt},
        {"0", std::nullopt},
        {"1234567.891", Line{"1,234,567.89"}},
        {"123456789012345678901234567890.999", Line{"123,456,789,012,345,678,901,234,567,890.99"}},
        {"12.", std::nullopt},
        {".5", std::nullopt},
    };
    for (const auto& [balance, expected] : cases) {
        EXPECT_EQ(CodexCredits::balanceText(withBalance(balance), english), expected)
            << "balance " << balance;
    }
}

TEST(CodexCreditsTest, usesTheLocalesSeparators) {
    EXPECT_EQ(CodexCredits::balanceText(withBalance("1234.5"), german), Line{"1.234,5"});
    // Numbers of three digits or fewer get no grouping separator.
    EXPECT_EQ(CodexCredits::balanceText(withBalance("999"), german), Line{"999"});
    EXPECT_EQ(CodexCredits::balanceText(withBalance("1000"), CodexCredits::NumberSymbols{",", "\u202f"}),
              Line{"1\u202f000"});
}

TEST(CodexCreditsTest, unlimitedWinsAndMissingCreditsShowNoLine) {
    // The unlimited flag gives an empty line even when a balance is present.
    EXPECT_EQ(CodexCredits::balanceText(CodexCredits{false, true, std::nullopt}, english), Line{});
    EXPECT_EQ(CodexCredits::balanceText(CodexCredits{true, true, CodexPoller::parseDecimal("3")}, english),
              Line{});
    // No line is shown without credits, or with credits but no balance.
    EXPECT_EQ(CodexCredits::balanceText(withBalance("12", false), english), std::nullopt);
    EXPECT_EQ(CodexCredits::balanceText(CodexCredits{true, false, std::nullopt}, english), std::nullopt);
}

TEST(CodexCreditsTest, textsOfTheCard) {
    EXPECT_EQ(CodexCredits::text(std::string("12.34")), "크레딧 12.34 남음");
    EXPECT_EQ(CodexCredits::text(std::nullopt), "크레딧 무제한");
    const auto line = CodexCredits::balanceText(CodexCredits{false, true, std::nullopt}, english);
    ASSERT_TRUE(line);
    // The unlimited line carries no amount, so it gives the same text as a missing amount.
    EXPECT_EQ(CodexCredits::text(line->amount), "크레딧 무제한");
}

TEST(CodexCreditsTest, balancesCompareByValue) {
    // Leading zeros of the whole part and trailing zeros of the fraction do not change the value.
    // Leading zeros of the fraction do, because 0.5 differs from 0.05.
    EXPECT_EQ(CodexDecimal("012", "50"), CodexDecimal("12", "5"));
    EXPECT_NE(CodexDecimal("12", "5"), CodexDecimal("12", "05"));
    // Empty digit strings equal zero.
    EXPECT_EQ(CodexDecimal("", ""), CodexDecimal("0", "000"));
    EXPECT_EQ(withBalance("1.0"), withBalance("1"));
    // Digit strings with anything but digits throw.
    EXPECT_THROW(CodexDecimal("1a", ""), std::invalid_argument);
}

} // namespace
} // namespace brimlow
