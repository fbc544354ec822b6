#pragma once

#include "limits/LimitsFile.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {

// The most standard input the mode reads, in bytes. Claude Code's status JSON is a few kilobytes; a
// longer input counts as bad input.
inline constexpr std::size_t statuslineInputLimit = 1 << 20;

// The "--statusline" mode: Claude Code runs it with its status JSON on standard input. It records the
// account's windows in the limits folder, announces a written file, runs the chained command of
// BRIMLOW_NEXT_STATUSLINE when there is one, and prints one line. `arguments` is the whole argument
// list, executable path first. Never throws for bad input; nothing is written to standard error.
void runStatusline(const std::vector<std::string>& arguments);

// The account key: the first "--account" value when it is a valid account key, else the account name
// of CLAUDE_CONFIG_DIR ("default" when unset).
std::string statuslineAccount(const std::vector<std::string>& arguments,
                              const std::optional<std::string>& configDir);

// The "five_hour" and "seven_day" windows of Claude Code's rate_limits; empty when there are none or
// the JSON nests deeper than maximumJsonDepth.
LimitsFile::Windows parseStatuslineRateLimits(std::string_view bytes);

// Stores the windows as the account's Claude limits file; true when the file was written. Every
// failure counts as not written. `beforeWrite` runs once a write is decided, just before it.
bool recordStatuslineLimits(const LimitsFile::Windows& windows, const std::string& account, double now,
                            const std::filesystem::path& directory,
                            const std::function<void()>& beforeWrite = {});

// Runs `command` with "/bin/sh -c", feeding it `input`, within `timeout`. Its environment is ours
// without BRIMLOW_NEXT_STATUSLINE. The output when the shell exited (with any status) in time and wrote
// valid UTF-8; nothing otherwise.
std::optional<std::string> runNextStatusline(const std::string& command, std::string_view input,
                                             std::chrono::milliseconds timeout);

// The text without leading and trailing line breaks (U+000A to U+000D, U+0085, U+2028, U+2029).
std::string trimmingLineBreaks(std::string_view text);

} // namespace brimlow
