#include "limits/LimitsFile.h"

#include "limits/HomeFolder.h"
#include "limits/LimitsMemory.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace brimlow {

namespace {

// Whether a − b > limit, also where a − b leaves the 64-bit range (no writer produces such times, but a
// file may hold them).
bool exceedsBy(std::int64_t a, std::int64_t b, std::int64_t limit) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return a > b;
    }
    return difference > limit;
}

// The file's bytes, or nothing; a file over the size limit is refused unread, and said so once for each
// size it has (the reload that meets it runs again and again).
std::optional<std::string> readLimitsFile(const std::filesystem::path& path) {
    errno = 0;
    auto bytes = readWholeFile(path.string(), LimitsFile::sizeLimit);
    if (!bytes && errno == EFBIG) {
        static std::mutex mutex;
        static std::set<std::pair<std::string, std::uintmax_t>> told;
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        const std::lock_guard lock(mutex);
        if (told.insert({path.string(), size}).second) {
            Log::setup().error("한도 파일이 너무 커서 읽지 않았다 (" + std::to_string(size) +
                               "바이트, 최대 " + std::to_string(LimitsFile::sizeLimit) +
                               "바이트): " + path.string());
        }
    }
    return bytes;
}

nlohmann::json windowJson(const LimitsFile::Window& window) {
    nlohmann::json json = nlohmann::json::object();
    json["used_percentage"] = finiteJsonNumber(window.usedPercentage);
    if (window.resetsAt) {
        json["resets_at"] = *window.resetsAt;
    }
    return json;
}

LimitsFile::Window windowFromJson(const nlohmann::json& json) {
    LimitsFile::Window window;
    window.usedPercentage = jsonNumber(requiredMember(json, "used_percentage"));
    if (const auto* resetsAt = optionalMember(json, "resets_at")) {
        window.resetsAt = jsonInteger(*resetsAt);
    }
    return window;
}

// The exclusive lock on the folder's ".lock" for one store; released and closed on every way out.
class FolderLock {
public:
    // Without a timeout it waits as long as it takes. A lock file that cannot be opened, or a lock the
    // system refuses, leaves the store unlocked: the atomic write still keeps every file whole.
    FolderLock(const std::filesystem::path& directory, std::optional<double> timeout) {
        const std::string path = (directory / LimitsFile::lockFileName).string();
        // Close-on-exec: a child started meanwhile must not keep the folder locked.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            return;
        }
        if (timeout) {
            lockWithin(*timeout);
        } else {
            lockWaiting();
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    void lockWaiting() {
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                return;
            }
        }
    }

    void lockWithin(double timeout) {
        using Clock = std::chrono::steady_clock;
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::clamp(timeout, 0.0, 86400.0 * 365)));
        auto pause = std::chrono::milliseconds(1);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK) {
                return;
            }
            if (Clock::now() >= deadline) {
                ::close(fd_);
                fd_ = -1;
                throw LimitsFileError(LimitsFileError::Failure::lockTimedOut,
                                      "the limits folder stayed locked by another writer");
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }

    int fd_ = -1;
};

} // namespace

std::int64_t LimitsFile::wholeSeconds(double seconds) noexcept {
    if (std::isnan(seconds)) {
        return 0;
    }
    // Clamped to the 64-bit range first: the conversion of a value outside it is undefined.
    const double whole = std::trunc(seconds);
    if (whole <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    if (whole >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(whole);
}

nlohmann::json LimitsFile::toJson() const {
    nlohmann::json windowsJson = nlohmann::json::object();
    for (const auto& [name, window] : windows) {
        windowsJson[name] = windowJson(window);
    }
    nlohmann::json json = nlohmann::json::object();
    json["version"] = version;
    json["provider"] = provider;
    json["account"] = account;
    json["windows"] = std::move(windowsJson);
    json["updated_at"] = updatedAt;
    if (planTier) {
        json["plan_tier"] = *planTier;
    }
    return json;
}

LimitsFile LimitsFile::fromJson(const nlohmann::json& json) {
    LimitsFile file;
    file.version = jsonInteger(requiredMember(json, "version"));
    file.provider = jsonString(requiredMember(json, "provider"));
    file.account = jsonString(requiredMember(json, "account"));
    const nlohmann::json& windowsJson = requiredMember(json, "windows");
    if (!windowsJson.is_object()) {
        throw JsonCodingError(JsonCodingError::Failure::invalidValue, "\"windows\" is not an object");
    }
    for (const auto& [name, window] : windowsJson.items()) {
        file.windows.emplace(name, windowFromJson(window));
    }
    file.updatedAt = jsonInteger(requiredMember(json, "updated_at"));
    if (const auto* planTier = optionalMember(json, "plan_tier")) {
        file.planTier = jsonString(*planTier);
    }
    return file;
}

std::string LimitsFile::fileContents() const {
    // nlohmann keeps object keys sorted, so the pretty form has the keys in sorted order.
    return dumpJson(toJson(), 2) + "\n";
}

std::optional<LimitsFile> LimitsFile::fromFileData(std::string_view bytes) {
    try {
        return fromJson(parseJson(bytes));
    } catch (const JsonCodingError&) {
        return std::nullopt;
    }
}

LimitsFile::MergeResult LimitsFile::mergeWindows(const Windows& existing, const Windows& incoming,
                                                 double now) {
    const std::int64_t nowSec = wholeSeconds(now);
    MergeResult result;
    auto take = [&](const std::string& name, const Window& window, bool accepts) {
        result.windows.insert_or_assign(name, window);
        result.accepted = result.accepted || accepts;
    };

    for (const auto& [name, stored] : existing) {
        if (!incoming.contains(name)) {
            result.windows.emplace(name, stored);
        }
    }
    for (const auto& [name, reading] : incoming) {
        const auto found = existing.find(name);
        if (found == existing.end() || !found->second.resetsAt || !reading.resetsAt) {
            take(name, reading, !reading.resetsAt || *reading.resetsAt > nowSec);
            continue;
        }
        const Window& stored = found->second;
        const std::int64_t o = *stored.resetsAt;
        const std::int64_t r = *reading.resetsAt;
        if (o > nowSec && r <= nowSec) {
            // The reading is from before a reset of the window that is still running.
            take(name, stored, false);
        } else if (o <= nowSec && r > nowSec) {
            // The reading is from the window that followed a reset.
            take(name, reading, true);
        } else if (exceedsBy(r, o, 3600)) {
            take(name, reading, r > nowSec);
        } else if (exceedsBy(o, r, 3600)) {
            take(name, stored, false);
        } else {
            // One window: its used percentage never goes down.
            const double used = stored.usedPercentage > reading.usedPercentage ? stored.usedPercentage
                                                                               : reading.usedPercentage;
            take(name, Window{used, r}, stored.usedPercentage <= reading.usedPercentage && r > nowSec);
        }
    }
    return result;
}

bool LimitsFile::storeMerged(const std::string& provider, const std::string& account, const Windows& windows,
                             const std::optional<std::string>& planTier, bool merge, double minimumInterval,
                             double now, const std::filesystem::path& directory,
                             std::optional<double> lockTimeout, const std::function<void()>& beforeWrite) {
    // The names become a file name: an account key with a "/" or a provider other than the two would
    // write outside the account's file.
    if (!providerFromRawValue(provider) || !isValidAccountKey(account)) {
        throw LimitsFileError(LimitsFileError::Failure::invalidName, "not an account of the limits folder");
    }
    try {
        createDirectories(directory.string(), 0777);
    } catch (const std::system_error& error) {
        throw LimitsFileError(LimitsFileError::Failure::createFolder, error.what());
    }

    const FolderLock lock(directory, lockTimeout);
    const std::filesystem::path path = directory / (provider + "-" + account + ".json");
    const std::int64_t nowSec = wholeSeconds(now);

    Windows merged = windows;
    std::optional<LimitsFile> stored;
    // A file over the size limit is not read; it is replaced as any file that holds no reading.
    if (const auto bytes = readWholeFile(path.string(), sizeLimit)) {
        stored = fromFileData(*bytes);
    }
    if (stored) {
        if (merge) {
            auto result = mergeWindows(stored->windows, windows, now);
            if (!result.accepted) {
                return false;
            }
            merged = std::move(result.windows);
        }
        const double sinceStored = static_cast<double>(nowSec) - static_cast<double>(stored->updatedAt);
        if (merged == stored->windows && planTier == stored->planTier && sinceStored < minimumInterval) {
            return false;
        }
    }

    const LimitsFile file{1, provider, account, std::move(merged), nowSec, planTier};
    std::string contents;
    try {
        contents = file.fileContents();
    } catch (const JsonCodingError& error) {
        throw LimitsFileError(LimitsFileError::Failure::encode, error.what());
    }
    if (beforeWrite) {
        beforeWrite();
    }
    // A limits file holds only the latest reading, which the next status update or poll stores again;
    // flushing it to the disk would cost every store a disk round trip (and wake a sleeping disk) to
    // keep a reading that is stale after a power cut anyway. Readers still see one file or the other.
    try {
        writeFileAtomically(path.string(), contents, 0644, WriteDurability::replaceOnly);
    } catch (const std::system_error& error) {
        throw LimitsFileError(LimitsFileError::Failure::write, error.what());
    }
    return true;
}

std::vector<SubscriptionLimits> LimitsFile::loadDirectory(LimitsMemory& memory, double now,
                                                          const std::filesystem::path& directory,
                                                          const std::set<std::string>& allowedKeys) {
    // Only the file that this folder would give an allowed account counts: a copy beside it (a sync
    // tool's conflict copy, a backup) holding the same account is neither shown nor remembered, and
    // files of other accounts are not read at all.
    std::set<std::string> wanted;
    for (const auto& key : allowedKeys) {
        wanted.insert(key + ".json");
    }
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(directory, error), end; !error && entries != end;
         entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (wanted.contains(name)) {
            names.push_back(std::move(name));
        }
    }

    // Each file is parsed once; the strict reading, the lenient reading and the reading of what the
    // memory gives back all work on that JSON, as they would on the bytes.
    std::vector<SubscriptionLimits> limits;
    for (const auto& name : names) {
        const auto bytes = readLimitsFile(directory / name);
        if (!bytes) {
            continue;
        }
        nlohmann::json json;
        try {
            json = parseJson(*bytes);
        } catch (const JsonCodingError&) {
            continue;
        }
        auto record = SubscriptionLimits::fromLimitsFileJson(json);
        if (!record || record->id() + ".json" != name) {
            continue;
        }
        LimitsFile file;
        try {
            file = fromJson(json);
        } catch (const JsonCodingError&) {
            // A valid limits file that the strict form rejects (a fractional time) is shown as it is,
            // without remembering it.
            limits.push_back(std::move(*record));
            continue;
        }
        const LimitsFile remembered = memory.remember(file, now);
        nlohmann::json rememberedJson;
        try {
            rememberedJson = remembered.toJson();
        } catch (const JsonCodingError&) {
            continue;
        }
        if (auto shown = SubscriptionLimits::fromLimitsFileJson(rememberedJson)) {
            limits.push_back(std::move(*shown));
        }
    }
    sortSubscriptionLimits(limits);
    return limits;
}

} // namespace brimlow
