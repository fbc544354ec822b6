/*
 * Setters change values_ at once and record each change in staged_ on the caller's thread. A
 * zero-delay timer then moves staged_ into pending_ under the mutex and raises requested_, the
 * generation counter. The worker thread takes everything pending as one write, records that
 * generation in completed_, and logs the outcome through report(). flush() hands over at once and
 * waits until completed_ reaches the generation it saw, so requested_, taken_ and completed_ only
 * grow.
 */
#include "platform/qt/BackgroundSettingsStore.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QTimer>

namespace brimlow {

BackgroundSettingsStore::BackgroundSettingsStore(std::string path, QObject* parent)
    : QObject(parent), path_(std::move(path)) {
    SettingsFile file = SettingsFile::read(path_);
    values_ = std::move(file.values);
    if (file.state == SettingsFile::State::unreadable) {
        Log::setup().error("설정 파일을 읽지 못해 기본 설정으로 실행하며 그 파일에는 쓰지 않는다 (" +
                           file.failure + "): " + path_);
        // Set before the worker starts, so the worker's report() does not log this unreadability
        // again until a write succeeds.
        unreadableTold_ = true;
    }
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &BackgroundSettingsStore::flush);
    }
    // Started last, once every member the worker touches is set up.
    worker_ = std::thread([this] { work(); });
}

BackgroundSettingsStore::~BackgroundSettingsStore() {
    // Runs first so that staged changes are written before the worker is told to stop. The worker
    // returns only when no generation is left untaken.
    flush();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    requestedChanged_.notify_all();
    worker_.join();
}

std::optional<nlohmann::json> BackgroundSettingsStore::value(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return *it;
}

void BackgroundSettingsStore::setValue(const std::string& key, const nlohmann::json& value) {
    // Checked here, so that one value without a JSON form cannot hold back every later write.
    if (!SettingsFile::hasJsonForm(key) || !SettingsFile::hasJsonForm(value)) {
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                "cannot write the settings: a text of \"" + key + "\" is not UTF-8");
    }
    values_[key] = value;
    stage(key, value);
}

void BackgroundSettingsStore::removeValue(const std::string& key) {
    values_.erase(key);
    stage(key, std::nullopt);
}

void BackgroundSettingsStore::stage(const std::string& key, std::optional<nlohmann::json> value) {
    staged_[key] = std::move(value);
    if (!handOverScheduled_) {
        handOverScheduled_ = true;
        // One timer at a time: every change made before the event loop turns joins the same
        // hand-over.
        QTimer::singleShot(0, this, [this] { handOver(); });
    }
}

void BackgroundSettingsStore::handOver() {
    // flush() also calls this directly. A timer that fires afterwards finds nothing staged and,
    // unless a failed write left changes in pending_, returns without a new generation.
    handOverScheduled_ = false;
    {
        const std::lock_guard lock(mutex_);
        for (auto& [key, value] : staged_) {
            pending_[key] = std::move(value);
        }
        // pending_ can still hold changes kept from a failed write, so a call with nothing staged
        // can still request a retry.
        if (pending_.empty()) {
            return;
        }
        ++requested_;
    }
    staged_.clear();
    requestedChanged_.notify_one();
}

void BackgroundSettingsStore::flush() {
    handOver();
    std::unique_lock lock(mutex_);
    // Only the generation this call asked for is awaited. completed_ advances after failed writes
    // too, so this returns once an attempt has ended, whatever its outcome.
    const std::uint64_t target = requested_;
    completedChanged_.wait(lock, [&] { return completed_ >= target; });
}

void BackgroundSettingsStore::work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        requestedChanged_.wait(lock, [&] { return stopping_ || requested_ > taken_; });
        if (requested_ == taken_) {
            return; // stopping, with nothing left to write
        }
        const std::uint64_t generation = requested_;
        // Taking requested_ rather than one more than taken_ folds queued hand-overs into one
        // write: with requested_ 3 and taken_ 1, one write covers generations 2 and 3.
        taken_ = generation;
        SettingsFile::Changes changes = std::move(pending_);
        // Cleared explicitly so later hand-overs start from an empty map.
        pending_.clear();
        lock.unlock();

        std::optional<std::string> failure;
        bool unreadable = false;
        // Done without the lock, so setters and handOver() never wait for the disk.
        try {
            (void)SettingsFile::update(path_, changes);
        } catch (const SettingsFile::Unreadable& error) {
            failure = error.what();
            unreadable = true;
        } catch (const std::exception& error) {
            failure = error.what();
        }

        lock.lock();
        if (failure) {
            // Kept for the next write; a change made meanwhile is newer and stays.
            for (auto& [key, value] : changes) {
                // try_emplace keeps an entry that is already pending, because it is newer than the
                // failed one.
                pending_.try_emplace(key, std::move(value));
            }
        }
        completed_ = generation;
        lock.unlock();
        completedChanged_.notify_all();
        // Called outside the lock. lastFailure_ and unreadableTold_ are touched only by the worker
        // once it runs.
        report(failure, unreadable);
    }
}

void BackgroundSettingsStore::report(const std::optional<std::string>& failure, bool unreadable) {
    // A success clears both, so the next failure of either kind is logged again.
    if (!failure) {
        lastFailure_.reset();
        unreadableTold_ = false;
        return;
    }
    if (unreadable) {
        if (!unreadableTold_) {
            Log::setup().error(std::string("설정을 저장하지 못했다: ") + *failure);
            unreadableTold_ = true;
        }
        return;
    }
    // Other failures are logged only when the message differs from the last one logged.
    if (lastFailure_ != failure) {
        Log::setup().error(std::string("설정을 저장하지 못했다: ") + *failure);
        lastFailure_ = failure;
    }
}

} // namespace brimlow
