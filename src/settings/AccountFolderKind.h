#pragma once

namespace brimlow {

// Which kind of configuration folder the account folder sheet asks for.
enum class AccountFolderKind { claude, codex };

} // namespace brimlow
