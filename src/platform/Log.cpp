#include "platform/Log.h"

#include "platform/JournalSocket.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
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

// The system's journal, or the socket that BRIMLOW_JOURNAL_SOCKET names with an absolute path.
std::string& journalSocketPath() {
    static std::string path = [] {
        const char* named = std::getenv("BRIMLOW_JOURNAL_SOCKET");
        return named && named[0] == '/' ? std::string(named) : std::string(JournalSocket::systemPath);
    }();
    return path;
}

// Fields are sent as they are, so that nothing in a message is ever read as a format directive. With
// no journal listening, or one that has stopped reading (stuck, its queue full), the send fails at once
// and the line goes to standard error instead: no thread that logs, the GUI's among them, waits for it.
bool sendToJournal(const Log::Entry& entry, const std::string& socketPath) {
    const std::string priority = std::to_string(entry.level == Log::Level::info ? LOG_INFO : LOG_ERR);
    return JournalSocket::send(socketPath, {{"MESSAGE", entry.message},
                                            {"PRIORITY", priority},
                                            {"SUBSYSTEM", entry.subsystem},
                                            {"CATEGORY", entry.category},
                                            {"SYSLOG_IDENTIFIER", "brimlow"}});
}

void writeToStandardError(const Log::Entry& entry) {
    const std::string line = std::string("brimlow [") + entry.subsystem + ":" + entry.category + "] " +
                             std::string(levelName(entry.level)) + ": " + entry.message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

Log::Log(std::string category, Echo echo) : category_(std::move(category)), echo_(echo) {}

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

std::string Log::replaceJournalSocket(std::string path) {
    std::lock_guard lock(sinkMutex());
    std::swap(journalSocketPath(), path);
    return path;
}

void Log::write(Level level, const std::string& message) const noexcept {
    try {
        const Entry entry{level, subsystem, category_, message};
        std::lock_guard lock(sinkMutex());
        bool onStandardError = false;
        if (installedSink()) {
            installedSink()(entry);
        } else if (!sendToJournal(entry, journalSocketPath())) {
            writeToStandardError(entry);
            onStandardError = true;
        }
        if (echo_ == Echo::standardError && !onStandardError) {
            writeToStandardError(entry);
        }
    } catch (...) {
        // Logging never takes the caller down.
    }
}

} // namespace brimlow
