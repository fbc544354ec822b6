#pragma once

namespace brimlow {

// Whether nothing shows a desktop session any more: neither a display nor a session bus is named, or the
// session bus named no longer answers (the session ended at logout, or there never was one). Tells a
// program that failed on its own from one that lost its session. The answer can be wrong either way, so
// it only ever spares a program's ending, never decides whether one starts; where the looking itself
// fails, the session counts as running.
bool sessionEnded() noexcept;

} // namespace brimlow
