/*
 * Exercises MemoryCloudDatabase: change-tag checks under each save policy, scripted conflicts with
 * and without the server's copy, time-outs caused by injected latency, and answers that arrive
 * only on a later event-loop turn. Calls are driven to their result with awaitTask.
 */
#include "phone/MemoryCloudDatabase.h"

#include "AwaitTask.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

using brimlow::testing::awaitTask;
using Code = CloudError::Code;

// Passed to most calls. Its limits are far larger than the time-out test's 0.02 and 0.05, so that
// test's final fetch still succeeds under the same 300 ms latency.
const CloudOperationConfiguration configuration{10, 20};

// Without a change tag the record counts as new to the server, so saving it where one already
// exists conflicts.
CloudRecord record(std::optional<QString> changeTag = std::nullopt) {
    return CloudRecord{"LimitSnapshot", "ls-a", std::move(changeTag), {{"payload", QByteArray("x")}}};
}

// Folds the two outcomes into one variant: either the saved record or only the error's code.
std::variant<CloudRecord, Code> save(MemoryCloudDatabase& database, const CloudRecord& toSave,
                                     CloudSavePolicy policy) {
    const auto result = awaitTask(database.modifyRecord(toSave, policy, configuration));
    // modifyRecord reports a refused save as a CloudError value in its result rather than
    // throwing, so both alternatives are checked.
    if (const auto* saved = std::get_if<CloudRecord>(&*result)) {
        return *saved;
    }
    return std::get<CloudError>(*result).code();
}

TEST(MemoryCloudDatabase, SavePoliciesFollowTheChangeTag) {
    MemoryCloudDatabase database;
    const auto first =
        std::get<CloudRecord>(save(database, record(), CloudSavePolicy::ifServerRecordUnchanged));
    ASSERT_TRUE(first.changeTag);

    // A new record where one exists, or a stale tag, meets the server's copy.
    EXPECT_EQ(std::get<Code>(save(database, record(), CloudSavePolicy::ifServerRecordUnchanged)),
              Code::serverRecordChanged);
    const auto second =
        std::get<CloudRecord>(save(database, first, CloudSavePolicy::ifServerRecordUnchanged));
    EXPECT_NE(second.changeTag, first.changeTag);
    // first still carries the superseded tag, so the conflict error must hold the server's current
    // copy, second.
    const auto stale =
        awaitTask(database.modifyRecord(first, CloudSavePolicy::ifServerRecordUnchanged, configuration));
    EXPECT_EQ(std::get<CloudError>(*stale).serverRecord(), second);

    // All keys writes over whatever is there.
    EXPECT_TRUE(std::holds_alternative<CloudRecord>(save(database, first, CloudSavePolicy::allKeys)));

    // A record that had a tag but is gone from the server is unknown.
    database.removeServerRecord("ls-a");
    // Once removed, a tagged save meets unknownItem instead of recreating the record, and fetch
    // and delete both throw.
    EXPECT_EQ(std::get<Code>(save(database, first, CloudSavePolicy::ifServerRecordUnchanged)),
              Code::unknownItem);
    EXPECT_THROW(awaitTask(database.fetchRecord("ls-a", configuration)), CloudError);
    EXPECT_THROW(awaitTask(database.deleteRecord("ls-a", configuration)), CloudError);
}

TEST(MemoryCloudDatabase, ScriptedConflictCarriesTheServersCopyOrNot) {
    MemoryCloudDatabase database;
    const auto server = database.putServerRecord(record());
    // Scripted conflicts queue in order: the first save conflicts with the server's copy attached,
    // the second without it.
    database.conflictNextSave(true);
    database.conflictNextSave(false);
    const auto withCopy = awaitTask(database.modifyRecord(server, CloudSavePolicy::allKeys, configuration));
    EXPECT_EQ(std::get<CloudError>(*withCopy).serverRecord(), server);
    const auto withoutCopy =
        awaitTask(database.modifyRecord(server, CloudSavePolicy::allKeys, configuration));
    EXPECT_EQ(std::get<CloudError>(*withoutCopy).code(), Code::serverRecordChanged);
    EXPECT_FALSE(std::get<CloudError>(*withoutCopy).serverRecord());
    EXPECT_EQ(database.serverRecord("ls-a"), server); // nothing was stored
}

TEST(MemoryCloudDatabase, GivesUpWhenAnswersTakeLongerThanTheTimeOut) {
    MemoryCloudDatabase database;
    database.putServerRecord(record());
    database.setLatency(std::chrono::milliseconds(300));
    const auto error = [&] {
        try {
            // These limits are far below the 300 ms latency, so the fetch gives up with
            // networkFailure. internalError marks an unexpected success.
            awaitTask(database.fetchRecord("ls-a", CloudOperationConfiguration{0.02, 0.05}));
        } catch (const CloudError& error) {
            return error.code();
        }
        return Code::internalError;
    }();
    EXPECT_EQ(error, Code::networkFailure);
    EXPECT_EQ(awaitTask(database.fetchRecord("ls-a", configuration)).recordName, "ls-a");
}

TEST(MemoryCloudDatabase, AnswersOnALaterTurnOfTheEventLoop) {
    MemoryCloudDatabase database;
    bool finished = false;
    // The lambda outlives its coroutine, which reaches the captures through it.
    auto ask = [&]() -> QCoro::Task<void> {
        co_await database.accountStatus();
        finished = true;
    };
    // Calling the lambda starts the coroutine, yet finished stays false until the event loop
    // turns, so the answer never arrives synchronously.
    auto task = ask();
    EXPECT_FALSE(finished);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return finished; }));
}

} // namespace
} // namespace brimlow
