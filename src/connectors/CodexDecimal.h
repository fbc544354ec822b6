#pragma once

#include <string>

namespace brimlow {

// A non-negative decimal number held as its digits, so that values such as 0.29 stay exact.
// Always normalized: no leading zeros in the whole part (zero is "0"), no trailing zeros in the
// fraction, which makes equality of the digits numeric equality.
class CodexDecimal {
public:
    // Both arguments must consist of ASCII digits only; either may be empty.
    CodexDecimal(std::string wholeDigits, std::string fractionDigits);

    const std::string& wholeDigits() const { return whole_; }
    const std::string& fractionDigits() const { return fraction_; }
    bool isZero() const { return whole_ == "0" && fraction_.empty(); }

    // The number rounded toward zero to at most `places` fraction digits.
    CodexDecimal truncated(std::size_t places) const;

    bool operator==(const CodexDecimal&) const = default;

private:
    std::string whole_;
    std::string fraction_;
};

} // namespace brimlow
