#pragma once

#include "platform/SettingsStore.h"

#include <string>

namespace brimlow {

// This machine's identifier, the key of its entry in every phone record: the text under "macID" in
// the settings, or, the first time, a new upper-case UUID text that is stored there and kept for good.
// Never fails: when the settings cannot be written the new identifier is still given (and held in
// memory by the store).
std::string computerIdentifier(SettingsStore& settings);

// The same, always from the user's standard settings file, whatever settings a caller works with.
std::string computerIdentifier();

} // namespace brimlow
