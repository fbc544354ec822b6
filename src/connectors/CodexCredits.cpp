/*
 * Formats a credits balance for a card: balanceText chooses between no line, an unlimited line and
 * a numbered line, and text turns a Line's amount into the sentence that is shown.
 */
#include "connectors/CodexCredits.h"

namespace brimlow {

namespace {

// Groups the whole digits by three from the right; all arithmetic stays on the digits.
std::string groupedDigits(const std::string& digits, const std::string& separator) {
    std::string result;
    for (std::size_t index = 0; index < digits.size(); ++index) {
        // A separator goes before each digit that has a multiple of three digits from it to the
        // end. "1234567" places one before index 1 and one before index 4, giving "1,234,567".
        if (index > 0 && (digits.size() - index) % 3 == 0) {
            result += separator;
        }
        result += digits[index];
    }
    return result;
}

} // namespace

std::optional<CodexCredits::Line> CodexCredits::balanceText(const CodexCredits& credits,
                                                            const NumberSymbols& symbols) {
    // Unlimited credits take precedence over hasCredits and the balance.
    if (credits.unlimited) {
        return Line{};
    }
    if (!credits.hasCredits || !credits.balance) {
        return std::nullopt;
    }
    const CodexDecimal amount = credits.balance->truncated(2);
    // A balance under 0.01 truncates to zero and shows no line: 0.009 becomes "0".
    if (amount.isZero()) {
        return std::nullopt;
    }
    std::string text = groupedDigits(amount.wholeDigits(), symbols.groupingSeparator);
    if (!amount.fractionDigits().empty()) {
        text += symbols.decimalSeparator + amount.fractionDigits();
    }
    return Line{std::move(text)};
}

std::string CodexCredits::text(const std::optional<std::string>& amount) {
    return amount ? "크레딧 " + *amount + " 남음" : "크레딧 무제한";
}

} // namespace brimlow
