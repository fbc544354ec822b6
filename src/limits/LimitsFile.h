#pragma once

#include "limits/SubscriptionLimits.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {

struct LimitsMemory;

// A store into the limits folder that failed.
class LimitsFileError : public std::runtime_error {
public:
    enum class Failure {
        // The provider is not "claude" or "codex", or the account is not a valid account key.
        invalidName,
        // The limits folder could not be created.
        createFolder,
        // The record could not be encoded (a number that is not finite).
        encode,
        // The file could not be written.
        write,
        // Another writer held the folder's lock for longer than the caller was willing to wait.
        lockTimedOut,
    };

    LimitsFileError(Failure failure, const std::string& what) : std::runtime_error(what), failure_(failure) {}
    Failure failure() const { return failure_; }

private:
    Failure failure_;
};

// The on-disk record of one account: "<provider>-<account>.json" in the limits folder.
struct LimitsFile {
    // One window of a file, and of a Codex reading.
    struct Window {
        double usedPercentage = 0;
        // Reset time in whole seconds since 1970; absent when not reported.
        std::optional<std::int64_t> resetsAt;

        bool operator==(const Window&) const = default;
    };
    // Windows by name: "five_hour", "seven_day" (other names are kept by merges).
    using Windows = std::map<std::string, Window>;

    std::int64_t version = 1;
    std::string provider;
    std::string account;
    Windows windows;
    // When the file was written, whole seconds since 1970.
    std::int64_t updatedAt = 0;
    std::optional<std::string> planTier;

    bool operator==(const LimitsFile&) const = default;

    // The file's JSON object ("version", "provider", "account", "windows", "updated_at", "plan_tier"
    // when present). Encoding throws JsonCodingError on a non-finite percentage; decoding is strict
    // about types (integers for times) and throws JsonCodingError on any problem.
    nlohmann::json toJson() const;
    static LimitsFile fromJson(const nlohmann::json& json);
    // The bytes as written to a file: pretty-printed with sorted keys. Throws JsonCodingError.
    std::string fileContents() const;
    // Strict decoding of a file's bytes; nothing when they are not such a record.
    static std::optional<LimitsFile> fromFileData(std::string_view bytes);

    struct MergeResult {
        Windows windows;
        // The incoming reading brought news worth storing.
        bool accepted = false;
    };
    // Merges a reading into the stored windows window by window: reset times at most 3600 seconds
    // apart are one window, whose used percentage never goes down while it runs.
    static MergeResult mergeWindows(const Windows& existing, const Windows& incoming, double now);

    // Stores one reading as "<provider>-<account>.json" in `directory` under an exclusive lock on the
    // folder's ".lock", merging with the stored windows when `merge`, and leaving an unchanged reading
    // alone for `minimumInterval` seconds after the stored "updated_at". True when the file was written.
    // Waits for the lock as long as it takes (the status-line process); `lockTimeout` (seconds) bounds
    // the wait for callers that must not hang, throwing LimitsFileError (lockTimedOut) when it runs out.
    // `beforeWrite` runs once it is decided that the file will be written, just before the write, so a
    // caller can start work that overlaps it.
    // Throws LimitsFileError when the names do not make an account's file name, or the folder cannot be
    // created or the file encoded or written.
    static bool storeMerged(const std::string& provider, const std::string& account, const Windows& windows,
                            const std::optional<std::string>& planTier, bool merge, double minimumInterval,
                            double now, const std::filesystem::path& directory,
                            std::optional<double> lockTimeout = std::nullopt,
                            const std::function<void()>& beforeWrite = {});

    // The records of the limits files in `directory` whose account key is in `allowedKeys`, passed
    // through `memory` (which remembers them), sorted by subscriptionLimitsOrder. A file counts only under
    // the name this folder gives its account ("<provider>-<account>.json" of its content); any other file
    // is not read. Every problem is local to one file: such a file is skipped.
    static std::vector<SubscriptionLimits> loadDirectory(LimitsMemory& memory, double now,
                                                         const std::filesystem::path& directory,
                                                         const std::set<std::string>& allowedKeys);

    // Seconds since 1970 cut toward zero to whole seconds, as the files keep times (NaN gives 0).
    static std::int64_t wholeSeconds(double seconds) noexcept;

    // The largest limits file read: one holds a few hundred bytes, and the status-line process and every
    // reload read it, so a larger one is refused unread (logged by the reload) and replaced by a store.
    static constexpr std::size_t sizeLimit = 64 * 1024;

    // The name of the lock file inside the limits folder.
    static constexpr std::string_view lockFileName = ".lock";
};

} // namespace brimlow
