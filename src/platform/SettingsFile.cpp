/*
 * Reads the settings file and rewrites it without losing what it held. readFile sorts the file
 * into missing, empty-or-object, damaged or unreadable, and keeps its raw bytes. update does its
 * work under one process-wide lock: it refuses an unreadable file, starts a damaged one from an
 * empty object, applies the changes and checks the size. It then creates the folder, keeps a
 * damaged file's bytes aside and only then writes atomically. text builds the written form member
 * by member, with data values after all others, and rejects any text that is not UTF-8.
 */
#include "platform/SettingsFile.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedJson.h"
#include "platform/FileDescriptor.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace brimlow {

namespace {

// The classified file plus its raw bytes, which update needs to keep a damaged file aside.
struct Reading {
    SettingsFile file;
    std::string bytes;
};

Reading readFile(const std::string& path) {
    Reading reading;
    // Cleared first because the reason for a failed read is taken from errno right after.
    errno = 0;
    auto bytes = readWholeFile(path, SettingsFile::sizeLimit);
    if (!bytes) {
        const int error = errno;
        // A missing file, a dangling link, or a missing settings folder: nothing stored yet.
        if (error == ENOENT || error == ENOTDIR) {
            return reading;
        }
        // Any other errno marks the file unreadable, so update refuses to write over it; EFBIG is
        // reported with the byte limit, anything else by strerror.
        reading.file.state = SettingsFile::State::unreadable;
        reading.file.failure = error == EFBIG
                                   ? "larger than " + std::to_string(SettingsFile::sizeLimit) + " bytes"
                                   : std::strerror(error);
        return reading;
    }
    reading.bytes = std::move(*bytes);
    // A file that is empty or holds only spaces, tabs and line ends counts as an empty object, not
    // as damaged, so it is written over without a copy kept aside.
    if (reading.bytes.find_first_not_of(" \t\r\n") == std::string::npos) {
        reading.file.state = SettingsFile::State::object;
        return reading;
    }
    auto values = parseBoundedJson(reading.bytes);
    // A file that parses but is not an object, such as [1,2] or a bare number, is damaged just
    // like one that does not parse.
    if (values.is_discarded() || !values.is_object()) {
        reading.file.state = SettingsFile::State::damaged;
        return reading;
    }
    reading.file.state = SettingsFile::State::object;
    reading.file.values = std::move(values);
    return reading;
}

// Local time as yyyymmdd-hhmmss, fifteen characters, well inside the 32-byte buffer.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Writes the bytes to a new file beside `path` that no other file has the name of, and gives its path.
std::string keepAside(const std::string& path, const std::string& bytes) {
    const std::string base = path + ".damaged-" + timeStamp();
    // The bare timestamped name is tried first; if it is taken (two damaged files in one second),
    // "-1" up to "-99" follow, and after 100 taken names the loop ends and throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        // O_CREAT with O_EXCL fails with EEXIST on any existing name, so no other file is ever
        // written over.
        FileDescriptor fd(::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST) {
                continue;
            }
            break;
        }
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
            // A write interrupted by a signal is retried, a short write continues from where it
            // stopped, and one that writes nothing or fails ends the loop.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            written += static_cast<size_t>(n);
        }
        // The copy counts only when every byte is written, synced and the descriptor closed
        // without error; otherwise the partial copy is unlinked with errno saved across that call.
        if (written == bytes.size() && ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0) {
            return aside;
        }
        const int saved = errno;
        ::unlink(aside.c_str());
        errno = saved;
        break;
    }
    // Reached when all 100 names were taken or any step failed; update then writes nothing, so the
    // damaged file survives.
    throw std::system_error(errno, std::generic_category(),
                            "cannot keep the damaged settings file aside, so it is not written over: " +
                                path);
}

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Pure ASCII skips the costlier check; otherwise dump with nlohmann's default strict error handler
// throws type_error on invalid UTF-8, and that is the answer.
bool isUtf8(const std::string& text) {
    if (isAscii(text)) {
        return true;
    }
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// One member as dump(2) writes it inside the settings object, without the separator.
std::string memberText(const std::string& key, const nlohmann::json& value) {
    nlohmann::json one = nlohmann::json::object();
    one[key] = value;
    const std::string text = one.dump(2);
    // For {"a": 1}, dump(2) gives "{\n  \"a\": 1\n}"; dropping the first and last two characters
    // leaves the indented member alone.
    return text.substr(2, text.size() - 4); // without "{\n" and "\n}"
}

} // namespace

SettingsFile SettingsFile::read(const std::string& path) {
    return readFile(path).file;
}

nlohmann::json SettingsFile::update(const std::string& path, const Changes& changes) {
    // The stores of one process may write from different threads; each write reads what the last left.
    static std::mutex writing;
    const std::lock_guard lock(writing);

    // Read again under the lock rather than trusting a cache, so keys another store wrote since
    // are kept.
    Reading current = readFile(path);
    if (current.file.state == State::unreadable) {
        throw Unreadable("the settings file cannot be read (" + current.file.failure +
                         "), so it is not written over: " + path);
    }
    nlohmann::json values =
        current.file.state == State::damaged ? nlohmann::json::object() : std::move(current.file.values);
    // An empty optional erases the key. For example, {"a":1} with a removed and b set to 2 becomes
    // {"b":2}.
    for (const auto& [key, value] : changes) {
        if (value) {
            values[key] = *value;
        } else {
            values.erase(key);
        }
    }
    // text throws on non-UTF-8 before anything on disk changes.
    const std::string contents = text(values);
    if (contents.size() > sizeLimit) {
        throw std::system_error(EFBIG, std::generic_category(),
                                "the settings would be larger than " + std::to_string(sizeLimit) +
                                    " bytes; the file stays as it was: " + path);
    }
    const std::string target = writeTargetOf(path);
    const auto slash = target.rfind('/');
    // A target directly under / (slash at index 0) or with no slash needs no folder made.
    if (slash != std::string::npos && slash > 0) {
        createDirectories(target.substr(0, slash), 0700);
    }
    // Kept aside after every check that can refuse, so no copy is left for a write that never
    // happens; if keeping aside throws, nothing is written.
    if (current.file.state == State::damaged) {
        const std::string aside = keepAside(path, current.bytes);
        Log::setup().error("설정 파일이 손상되어 새로 쓰기 전에 따로 보관했다: " + aside);
    }
    writeFileAtomically(target, contents, 0600);
    return values;
}

std::string SettingsFile::text(const nlohmann::json& values) {
    std::vector<std::string> members;
    // Two passes over the object, ordinary members first and data values second, each in the
    // object's key order. {"b":1,"a":{"$data":"x"}} is thus written as b, then a.
    for (const bool data : {false, true}) {
        for (const auto& [key, value] : values.items()) {
            if (isDataValue(value) != data) {
                continue;
            }
            if (!isUtf8(key) || !hasJsonForm(value)) {
                throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                        "cannot write the settings: a text of \"" + key + "\" is not UTF-8");
            }
            members.push_back(memberText(key, value));
        }
    }
    if (members.empty()) {
        return "{}\n";
    }
    std::string contents = "{\n";
    for (size_t i = 0; i < members.size(); ++i) {
        contents += members[i];
        // Members are joined by ",\n" with none after the last, as dump(2) would lay out the whole
        // object.
        contents += i + 1 < members.size() ? ",\n" : "\n";
    }
    contents += "}\n";
    return contents;
}

// Only an object whose single member is "$data" counts; one with any other member is written among
// the ordinary settings.
bool SettingsFile::isDataValue(const nlohmann::json& value) {
    return value.is_object() && value.size() == 1 && value.contains("$data");
}

bool SettingsFile::hasJsonForm(const nlohmann::json& value) {
    if (value.is_string()) {
        return isUtf8(value.get_ref<const std::string&>());
    }
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (!isUtf8(key) || !hasJsonForm(member)) {
                return false;
            }
        }
        return true;
    }
    if (value.is_array()) {
        return std::all_of(value.begin(), value.end(),
                           [](const nlohmann::json& item) { return hasJsonForm(item); });
    }
    return true;
}

} // namespace brimlow
