/*
 * Reads the Korean decimal and grouping marks from ICU once and caches them for the whole process.
 */
#include "model/KoreanNumberSymbols.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

namespace brimlow {

const CodexCredits::NumberSymbols& koreanNumberSymbols() {
    // The function-local static is built once, on first call.
    static const CodexCredits::NumberSymbols symbols = [] {
        CodexCredits::NumberSymbols korean;
        UErrorCode status = U_ZERO_ERROR;
        const icu::DecimalFormatSymbols icuSymbols(icu::Locale::getKorean(), status);
        // If ICU fails, the default NumberSymbols values stay.
        if (U_SUCCESS(status)) {
            // Cleared because toUTF8String appends rather than replaces.
            korean.decimalSeparator.clear();
            korean.groupingSeparator.clear();
            icuSymbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol)
                .toUTF8String(korean.decimalSeparator);
            icuSymbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol)
                .toUTF8String(korean.groupingSeparator);
        }
        return korean;
    }();
    return symbols;
}

} // namespace brimlow
