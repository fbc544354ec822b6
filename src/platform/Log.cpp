#include "platform/Log.h"

#include <cstdio>
#include <dlfcn.h>
#include <iterator>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>

namespace brimlow {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Log::Sink& installedSink() {
    static Log::Sink sink;
    return sink;
}

std::string_view levelName(Log::Level level) {
    return level == Log::Level::info ? "info" : "error";
}

// The journal library drops lines silently when journald is not running, so look for its socket first.
bool journalIsReachable() {
    struct stat status {};
    return ::stat("/run/systemd/journal/socket", &status) == 0 && S_ISSOCK(status.st_mode);
}

// sd_journal_sendv of libsystemd, loaded on first use: the core is linked into the status-line
// process, which starts on every Claude Code status update and must not pay for loading the library.
using JournalSend = int (*)(const iovec*, int);

JournalSend journalSend() {
    static const JournalSend send = []() -> JournalSend {
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<JournalSend>(::dlsym(library, "sd_journal_sendv")) : nullptr;
    }();
    return send;
}

// Fields are passed as raw iovecs so that nothing in a message is ever read as a format directive.
bool sendToJournal(const Log::Entry& entry) {
    if (!journalIsReachable()) {
        return false;
    }
    const JournalSend send = journalSend();
    if (!send) {
        return false;
    }
    const std::string message = "MESSAGE=" + entry.message;
    const std::string priority =
        std::string("PRIORITY=") + std::to_string(entry.level == Log::Level::info ? LOG_INFO : LOG_ERR);
    const std::string subsystem = "SUBSYSTEM=" + entry.subsystem;
    const std::string category = "CATEGORY=" + entry.category;
    const std::string identifier = "SYSLOG_IDENTIFIER=brimlow";
    const std::string* fields[] = {&message, &priority, &subsystem, &category, &identifier};
    iovec vectors[std::size(fields)];
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        vectors[i].iov_base = const_cast<char*>(fields[i]->data());
        vectors[i].iov_len = fields[i]->size();
    }
    return send(vectors, static_cast<int>(std::size(fields))) >= 0;
}

void writeToStandardError(const Log::Entry& entry) {
    const std::string line = std::string("brimlow [") + entry.subsystem + ":" + entry.category + "] " +
                             std::string(levelName(entry.level)) + ": " + entry.message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

Log::Log(std::string category) : category_(std::move(category)) {}

const Log& Log::cloud() {
    static const Log log("cloud");
    return log;
}

const Log& Log::phone() {
    static const Log log("phone");
    return log;
}

const Log& Log::setup() {
    static const Log log("setup");
    return log;
}

void Log::info(const std::string& message) const noexcept {
    write(Level::info, message);
}

void Log::error(const std::string& message) const noexcept {
    write(Level::error, message);
}

Log::Sink Log::replaceSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(installedSink());
    installedSink() = std::move(sink);
    return previous;
}

void Log::write(Level level, const std::string& message) const noexcept {
    try {
        const Entry entry{level, subsystem, category_, message};
        std::lock_guard lock(sinkMutex());
        if (installedSink()) {
            installedSink()(entry);
        } else if (!sendToJournal(entry)) {
            writeToStandardError(entry);
        }
    } catch (...) {
        // Logging never takes the caller down.
    }
}

} // namespace brimlow
