#pragma once

#include "connectors/CodexDecimal.h"

#include <optional>
#include <string>

namespace brimlow {

// The credits of a Codex account as the app server reports them.
struct CodexCredits {
    bool hasCredits = false;
    bool unlimited = false;
    std::optional<CodexDecimal> balance;

    bool operator==(const CodexCredits&) const = default;

    // How numbers are written in the user's locale.
    struct NumberSymbols {
        std::string decimalSeparator = ".";
        std::string groupingSeparator = ",";
    };

    // The credits line of a card: nothing when there is no line to show; otherwise a line whose
    // `amount` is the formatted balance, or absent for unlimited credits.
    struct Line {
        std::optional<std::string> amount;
        bool operator==(const Line&) const = default;
    };

    static std::optional<Line> balanceText(const CodexCredits& credits, const NumberSymbols& symbols);

    // "크레딧 <amount> 남음" for an amount, "크레딧 무제한" without one.
    static std::string text(const std::optional<std::string>& amount);
};

} // namespace brimlow
