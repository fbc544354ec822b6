#pragma once

#include "connectors/CodexCredits.h"
#include "limits/LimitsFile.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {

class CodexCancellation;

// Reads the limits of one Codex account from the Codex command-line tool's app server.
namespace CodexPoller {

// One answer of the app server.
struct Reading {
    // At most "five_hour" and "seven_day".
    LimitsFile::Windows windows;
    // Absent when the answer has no "credits" object.
    std::optional<CodexCredits> credits;
    // The answer's "planType" as sent.
    std::optional<std::string> planType;

    bool operator==(const Reading&) const = default;
};

// Why a read failed.
struct Failure {
    enum class Case {
        // The server answered with an error, or its output ended before the answer; see `message`.
        server,
        // There is no codex executable; raised by callers that look for one, never by `read`.
        notFound,
        // The time limit passed before the answer.
        timedOut,
        // The answer holds no usable window.
        noLimits,
        // The account's folder is missing (or is no folder), so no server was started: codex itself
        // may well be there.
        folderMissing,
    };

    Case kind = Case::server;
    // The server's message; empty for every case but `server`.
    std::string message;

    // The account's status line for `folderMissing`.
    static constexpr std::string_view folderMissingText =
        "계정 폴더가 없어요. 폴더를 옮겼거나 지웠는지 확인해 주세요.";

    static Failure server(std::string message) { return {Case::server, std::move(message)}; }
    bool operator==(const Failure&) const = default;
};

// The exception that carries a Failure.
class Error : public std::runtime_error {
public:
    explicit Error(Failure failure);
    const Failure& failure() const noexcept { return failure_; }

private:
    Failure failure_;
};

// Where to look for the codex executable, in order: the desktop apps' bundled copies, the usual
// install places, ".local/bin/codex" under `home`, then "codex" in each absolute folder of the PATH of
// `environment`. Each path appears once.
std::vector<std::filesystem::path> candidatePaths(const std::filesystem::path& home,
                                                  const std::map<std::string, std::string>& environment);

// Runs `executable app-server` for the account folder (its "CODEX_HOME" and working folder; without
// a folder both are inherited), asks it for the rate limits and ends its whole process group before
// returning. Blocks for at most about `limit`. Throws Error on the failures above (folderMissing before
// anything is started; a server whose output ends early gives `server` with "codex app-server가
// 끝났어요" and the last lines of its standard error); ChildProcessError when the executable cannot be
// started; std::system_error when a request cannot be written, or with
// std::errc::operation_canceled when `cancellation` was triggered.
Reading read(const std::filesystem::path& executable,
             const std::optional<std::filesystem::path>& accountFolder, std::chrono::milliseconds limit,
             const CodexCancellation* cancellation = nullptr);

} // namespace CodexPoller

} // namespace brimlow
