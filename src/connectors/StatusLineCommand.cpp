#include "connectors/StatusLineCommand.h"

#include "connectors/ClaudeCodeSetupCommand.h"
#include "connectors/ClaudeCodeSetupInstall.h"
#include "limits/HomeFolder.h"
#include "limits/JsonCoding.h"
#include "limits/LimitsMemory.h"
#include "limits/Rounding.h"
#include "limits/UsageDisplay.h"
#include "limits/Utf8Scalars.h"
#include "platform/BoundedJson.h"
#include "platform/ChildProcess.h"
#include "platform/LimitsChangedSignal.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsMemberReader.h"
#include "platform/SettingsStore.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <unistd.h>

extern char** environ;

namespace brimlow {

namespace {

constexpr std::chrono::milliseconds chainedCommandTimeout{5000};
constexpr double unchangedRewriteInterval = 300;

// The input to the end, or nothing when it is longer than statuslineInputLimit. A longer input is
// still read to its end and dropped, so that the writer is never left blocked on a full pipe.
std::optional<std::string> readBoundedInput(int fd) {
    std::string bytes;
    bool tooLong = false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (!tooLong && bytes.size() + static_cast<size_t>(n) <= statuslineInputLimit) {
                bytes.append(buffer, static_cast<size_t>(n));
            } else if (!tooLong) {
                tooLong = true;
                std::string().swap(bytes);
            }
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return tooLong ? std::nullopt : std::optional<std::string>(std::move(bytes));
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

double currentTime() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A JSON number, with true and false as 1 and 0.
std::optional<double> percentageValue(const nlohmann::json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    return std::nullopt;
}

double roundedPercentage(double value) {
    if (!(value > 0)) {
        return 0;
    }
    return roundHalfAwayFromZero(std::min(value, 100.0) * 10) / 10;
}

// The length of a line break at the start (or end) of the text, 0 when there is none.
size_t leadingLineBreak(std::string_view text) {
    if (!text.empty() && text[0] >= '\n' && text[0] <= '\r') {
        return 1;
    }
    for (std::string_view mark : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        if (text.starts_with(mark)) {
            return mark.size();
        }
    }
    return 0;
}

size_t trailingLineBreak(std::string_view text) {
    if (!text.empty() && text.back() >= '\n' && text.back() <= '\r') {
        return 1;
    }
    for (std::string_view mark : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        if (text.ends_with(mark)) {
            return mark.size();
        }
    }
    return 0;
}

// Only the one setting, read without the rest of the settings file (which holds the day's history).
UsageDisplay storedUsageDisplay() {
    try {
        MemorySettingsStore settings;
        if (auto value =
                readSettingsMember(FileSettingsStore::defaultPath(), settingKeys::usageDisplay.key)) {
            settings.setValue(settingKeys::usageDisplay.key, std::move(*value));
        }
        return UsageDisplay::stored(settings);
    } catch (...) {
        return UsageDisplay::remaining;
    }
}

std::vector<std::string> environmentWithout(std::string_view name) {
    std::vector<std::string> entries;
    const std::string prefix = std::string(name) + "=";
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!std::string_view(*entry).starts_with(prefix)) {
            entries.emplace_back(*entry);
        }
    }
    return entries;
}

} // namespace

void runStatusline(const std::vector<std::string>& arguments) {
    // Claude Code may stop reading before we print; that must not end the process with a signal.
    std::signal(SIGPIPE, SIG_IGN);

    // Too long an input is bad input: no windows, and no chained command, which would get a cut one.
    const std::optional<std::string> input = readBoundedInput(STDIN_FILENO);
    const std::string account = statuslineAccount(arguments, environmentValue("CLAUDE_CONFIG_DIR"));
    const std::optional<std::string> next = environmentValue(ClaudeCodeSetup::chainedCommandVariable);
    const LimitsFile::Windows windows = input ? parseStatuslineRateLimits(*input) : LimitsFile::Windows{};

    // Once the file is to be written, the bus connection opens and asks to authenticate, so the bus
    // answers during the write. The signal follows the write, and the bus's answer is awaited last,
    // after the line is made. An unchanged reading (the usual case) leaves the bus alone.
    std::optional<LimitsChangedSignal::Sender> signal;
    double now = currentTime();
    const bool stored =
        !windows.empty() && recordStatuslineLimits(windows, account, now, limitsDirectoryURL(),
                                                   [&signal] { signal.emplace().open(); });
    if (signal && !(stored && signal->send())) {
        signal.reset(); // the write failed: closed before the bus has shown anything of it
    }

    std::optional<std::string> line;
    if (input && next && !next->empty() &&
        !ClaudeCodeSetup::isOwnStatuslineCommand(*next,
                                                 ClaudeCodeSetup::CommandEnvironment::currentExecutable())) {
        if (auto output = runNextStatusline(*next, *input, chainedCommandTimeout)) {
            line = trimmingLineBreaks(*output);
        }
    }
    if (!line) {
        now = currentTime();
        line = LimitsMemory::statusText(windows, storedUsageDisplay(), now);
    }
    writeAll(STDOUT_FILENO, *line + "\n");
    if (signal) {
        signal->finish();
    }
}

std::string statuslineAccount(const std::vector<std::string>& arguments,
                              const std::optional<std::string>& configDir) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--account") {
            if (i + 1 < arguments.size() && isValidAccountKey(arguments[i + 1])) {
                return arguments[i + 1];
            }
            break;
        }
    }
    return accountIdentifier(configDir, ".claude");
}

LimitsFile::Windows parseStatuslineRateLimits(std::string_view bytes) {
    LimitsFile::Windows windows;
    const nlohmann::json json = parseBoundedJson(bytes);
    if (json.is_discarded() || !json.is_object()) {
        return windows;
    }
    const auto rateLimits = json.find("rate_limits");
    if (rateLimits == json.end() || !rateLimits->is_object()) {
        return windows;
    }
    for (const char* key : {"five_hour", "seven_day"}) {
        const auto window = rateLimits->find(key);
        if (window == rateLimits->end() || !window->is_object() || window->empty()) {
            continue;
        }
        const auto used = window->find("used_percentage");
        const std::optional<double> percentage =
            used == window->end() ? std::nullopt : percentageValue(*used);
        if (!percentage) {
            continue;
        }
        LimitsFile::Window result;
        result.usedPercentage = roundedPercentage(*percentage);
        if (const auto resets = window->find("resets_at"); resets != window->end()) {
            result.resetsAt = truncatedJsonInteger(*resets);
        }
        windows[key] = result;
    }
    return windows;
}

bool recordStatuslineLimits(const LimitsFile::Windows& windows, const std::string& account, double now,
                            const std::filesystem::path& directory,
                            const std::function<void()>& beforeWrite) {
    try {
        return LimitsFile::storeMerged("claude", account, windows, std::nullopt, true,
                                       unchangedRewriteInterval, now, directory, std::nullopt, beforeWrite);
    } catch (...) {
        return false;
    }
}

std::optional<std::string> runNextStatusline(const std::string& command, std::string_view input,
                                             std::chrono::milliseconds timeout) {
    // Without the chaining variable the chained command cannot chain again, even if it runs us.
    const SpawnOptions options{"/bin/sh",
                               {"-c", command},
                               environmentWithout(ClaudeCodeSetup::chainedCommandVariable),
                               std::nullopt};
    try {
        const RunResult result = runWithDeadline(options, input, timeout);
        if (result.timedOut || !result.status.exited || !isValidUtf8(result.output)) {
            return std::nullopt;
        }
        return result.output;
    } catch (...) {
        return std::nullopt;
    }
}

std::string trimmingLineBreaks(std::string_view text) {
    while (const size_t n = leadingLineBreak(text)) {
        text.remove_prefix(n);
    }
    while (const size_t n = trailingLineBreak(text)) {
        text.remove_suffix(n);
    }
    return std::string(text);
}

} // namespace brimlow
