#pragma once

#include <optional>
#include <string>

namespace brimlow {

// The display name of a Claude plan tier as Claude Code reports it ("Max 20배", "Max 5배", "Pro"), or
// nothing for a tier without a name.
std::optional<std::string> claudeTierName(const std::optional<std::string>& tier);

// The display name of a Codex plan type (exact, case-sensitive match), or nothing for an unknown type.
std::optional<std::string> codexPlanName(const std::optional<std::string>& planType);

} // namespace brimlow
