#pragma once

#include "limits/RecentUsageSample.h"
#include "limits/SubscriptionLimits.h"
#include "phone/CloudRecord.h"
#include "phone/SnapshotRecordStore.h"
#include "phone/format/LimitsSnapshot.h"
#include "phone/format/SnapshotSealing.h"
#include "platform/ExceptionText.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace brimlow::testing {

// One account's limits as the model would hand them over.
inline SubscriptionLimits accountLimits(const std::string& account, double used, double updatedAt) {
    SubscriptionLimits limits;
    limits.provider = SubscriptionLimits::Provider::claude;
    limits.account = account;
    limits.fiveHour = SubscriptionLimits::Window{used, updatedAt + 3600};
    limits.sevenDay = SubscriptionLimits::Window{used / 2, updatedAt + 86400};
    limits.updatedAt = updatedAt;
    return limits;
}

inline RecentUsageSample usageSample(double updatedAt, double used = 10) {
    RecentUsageSample sample;
    sample.updatedAt = updatedAt;
    sample.fiveHour = SubscriptionLimits::Window{used, std::nullopt};
    return sample;
}

// The outcome of a coroutine that the test started and lets the real event loop run.
struct Completion {
    bool done = false;
    std::exception_ptr error;

    // The text of the error, or empty when it succeeded.
    std::string errorText() const { return error ? exceptionText(error, "unknown") : std::string(); }
};

template <typename Awaitable> std::shared_ptr<Completion> track(Awaitable awaitable) {
    qtApplication();
    auto completion = std::make_shared<Completion>();
    [](Awaitable work, std::shared_ptr<Completion> into) -> QCoro::Task<void> {
        try {
            co_await work;
        } catch (...) {
            into->error = std::current_exception();
        }
        into->done = true;
    }(std::move(awaitable), completion);
    return completion;
}

// Runs the event loop until the work has ended; fails the test when it does not end.
template <typename Awaitable> std::shared_ptr<Completion> finish(Awaitable awaitable) {
    auto completion = track(std::move(awaitable));
    EXPECT_TRUE(runEventLoopUntil([&] { return completion->done; })) << "the work did not end";
    return completion;
}

inline void waitUntilDone(const std::shared_ptr<Completion>& completion) {
    EXPECT_TRUE(runEventLoopUntil([&] { return completion->done; })) << "the work did not end";
}

// The snapshot stored in a record, opened with the key.
inline LimitsCloud::Snapshot openRecord(const CloudRecord& record, const SymmetricKey& key) {
    const QByteArray payload = record.fields.value(LimitsCloud::payloadField).toByteArray();
    return LimitsCloud::open(std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())),
                             key);
}

} // namespace brimlow::testing
