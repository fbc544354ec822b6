#pragma once

#include "connectors/CodexCredits.h"

namespace brimlow {

// The decimal and grouping marks of Korean numbers, from ICU when it has them: every text of the
// application is Korean, whatever language the session runs in.
const CodexCredits::NumberSymbols& koreanNumberSymbols();

} // namespace brimlow
