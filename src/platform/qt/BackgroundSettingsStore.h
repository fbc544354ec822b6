#pragma once

#include "platform/SettingsFile.h"
#include "platform/SettingsStore.h"

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace brimlow {

// The application's settings, in the file of FileSettingsStore, written off the caller's thread. The
// changes made before the event loop turns again become one write, done on a worker thread; changes
// made while a write runs join the next one. Values are read from memory. Everything set so far is on
// disk when flush() returns, which runs at the application's quit and at destruction.
//
// A file that cannot be read is never written over: the store runs on its values in memory and logs
// that once. A write that fails keeps its changes for the next write and is logged once until one
// succeeds.
class BackgroundSettingsStore final : public QObject, public SettingsStore {
public:
    explicit BackgroundSettingsStore(std::string path = FileSettingsStore::defaultPath(),
                                     QObject* parent = nullptr);
    ~BackgroundSettingsStore() override;

    const std::string& path() const { return path_; }

    std::optional<nlohmann::json> value(const std::string& key) const override;
    // Throws std::system_error (EILSEQ), storing nothing, when a text in the value is not UTF-8.
    void setValue(const std::string& key, const nlohmann::json& value) override;
    void removeValue(const std::string& key) override;

    // Writes what was set and waits for it.
    void flush();

private:
    void stage(const std::string& key, std::optional<nlohmann::json> value);
    void handOver();
    void work();
    void report(const std::optional<std::string>& failure, bool unreadable);

    std::string path_;
    nlohmann::json values_ = nlohmann::json::object();
    // Changes not yet handed to the worker; the caller's thread only.
    SettingsFile::Changes staged_;
    bool handOverScheduled_ = false;

    std::mutex mutex_;
    std::condition_variable requestedChanged_;
    std::condition_variable completedChanged_;
    SettingsFile::Changes pending_;
    std::uint64_t requested_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t completed_ = 0;
    bool stopping_ = false;

    // The worker's own: the last failure logged, and whether the file's unreadability was told.
    std::optional<std::string> lastFailure_;
    bool unreadableTold_ = false;

    std::thread worker_;
};

} // namespace brimlow
