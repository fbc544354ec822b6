/*
 * Validates and normalizes the digit strings in the constructor, so every CodexDecimal is in
 * normal form and truncated only has to cut the fraction and rebuild.
 */
#include "connectors/CodexDecimal.h"

#include <stdexcept>

namespace brimlow {

namespace {

bool onlyDigits(const std::string& text) {
    return text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

CodexDecimal::CodexDecimal(std::string wholeDigits, std::string fractionDigits)
    : whole_(std::move(wholeDigits)), fraction_(std::move(fractionDigits)) {
    if (!onlyDigits(whole_) || !onlyDigits(fraction_)) {
        throw std::invalid_argument("a decimal number is made of digits only");
    }
    // "007" becomes "7"; "000" or "" erase to empty and become "0".
    whole_.erase(0, whole_.find_first_not_of('0'));
    if (whole_.empty()) {
        whole_ = "0";
    }
    // When the fraction is all zeros, find_last_not_of gives npos, npos + 1 wraps to 0, and the
    // fraction is erased entirely: "500" becomes "5".
    fraction_.erase(fraction_.find_last_not_of('0') + 1);
}

CodexDecimal CodexDecimal::truncated(std::size_t places) const {
    // Rebuilding through the constructor trims again: "105" cut to two places is "10", which
    // becomes "1".
    return CodexDecimal(whole_, fraction_.substr(0, places));
}

} // namespace brimlow
