#pragma once

#include <functional>
#include <string>

namespace brimlow {

// One logger per category of the application's log. Lines go to the system journal with the
// subsystem and the category as fields (or to the journal socket that BRIMLOW_JOURNAL_SOCKET names with
// an absolute path), or to standard error when no journal is reachable or it takes no more for now.
// Messages are written exactly as given: callers pass error details as they are and never pass
// anything secret (keys, link codes).
class Log {
public:
    enum class Level { info, error };

    struct Entry {
        Level level;
        std::string subsystem;
        std::string category;
        std::string message;
    };

    // Receives every line instead of the journal; tests install one to read what was logged.
    using Sink = std::function<void(const Entry&)>;

    // Where a line goes besides the journal.
    enum class Echo {
        // Nowhere: to standard error only when no journal takes it.
        none,
        // To standard error as well, once: for a process whose starter reads its terminal, not the
        // journal, such as one that is left to say why a start ended with nothing running.
        standardError,
    };

    static constexpr const char* subsystem = "net.quillonworks.brimlow.mac";

    explicit Log(std::string category, Echo echo = Echo::none);

    static const Log& cloud();
    static const Log& phone();
    static const Log& setup();

    const std::string& category() const noexcept { return category_; }

    void info(const std::string& message) const noexcept;
    void error(const std::string& message) const noexcept;

    // Installs a sink (an empty one restores the journal) and gives back the one it replaces.
    static Sink replaceSink(Sink sink);

    // Sends the lines to the journal socket at `path` instead of the one in use (the system's,
    // JournalSocket::systemPath, or BRIMLOW_JOURNAL_SOCKET's) and gives back the path it replaces; tests
    // point it at a socket of their own.
    static std::string replaceJournalSocket(std::string path);

private:
    void write(Level level, const std::string& message) const noexcept;

    std::string category_;
    Echo echo_;
};

} // namespace brimlow
