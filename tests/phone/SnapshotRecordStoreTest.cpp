/*
 * Drives `upsertMac`, `removeMac`, `deleteRecord` and `conflictAction` against an in-memory cloud
 * database that logs every call. The database can be scripted to fail, conflict, omit its save
 * result or change the server copy just before the next save. The fixture seals payloads with a
 * random key under the iPhone record name. Its helpers run each coroutine to completion, open the
 * stored payload, plant records as another machine would, and read the call log. Tests check the
 * order of calls (account status, fetch, save), the policy of each save attempt, how many saves
 * each failure costs, and which machines' entries survive in the sealed snapshot.
 */
#include "phone/SnapshotRecordStore.h"

#include "phone/MemoryCloudDatabase.h"
#include "phone/PublicationStopped.h"
#include "phone/format/LimitsCloudError.h"
#include "phone/format/RecordName.h"
#include "phone/format/SnapshotSealing.h"

#include "AwaitTask.h"
#include "SnapshotTestSupport.h"

#include <gtest/gtest.h>

namespace brimlow::LimitsCloud {
namespace {

using brimlow::testing::awaitTask;
using brimlow::testing::limitsRecord;
using Operation = MemoryCloudDatabase::Call::Operation;
using Provider = SubscriptionLimits::Provider;
using Code = CloudError::Code;

// A fixed clock in seconds; entry times below are offsets from it, so ages such as exactly thirty
// days can be built.
constexpr double now = 1'800'000'000;
// Two machine identifiers; the snapshot keeps one entry per identifier in its map.
const std::string thisMac = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string otherMac = "BBBBBBBB-0000-4000-8000-000000000002";

// Returns the exception of the given type that body throws, so a test can inspect its code or
// retry delay. Other exception types pass through, and a body that returns normally makes this
// throw so the test fails.
template <typename Exception, typename Body> Exception thrownBy(Body&& body) {
    try {
        body();
    } catch (const Exception& error) {
        return error;
    }
    throw std::runtime_error("the expected exception was not thrown");
}

class SnapshotRecordStoreTest : public ::testing::Test {
protected:
    // A fresh database per test; the case loops below replace it so each case starts with an empty
    // server and an empty call log.
    std::shared_ptr<MemoryCloudDatabase> database = std::make_shared<MemoryCloudDatabase>();
    SymmetricKey key = SymmetricKey::random();
    QString name = QString::fromStdString(recordName(key, PhoneKind::iPhone));
    // One reading 30 seconds older than now; tests reassign this before an upsert to change what
    // gets published.
    std::vector<SubscriptionLimits> limits = {limitsRecord(Provider::claude, "default", now - 30)};

    // `cached` is the record an earlier upsert returned, `at` is the send time stored with this
    // machine's entry, and `isCurrent` is asked between steps whether the publication should go
    // on.
    CloudRecord upsert(const std::string& mac, std::optional<CloudRecord> cached = std::nullopt,
                       double at = now, StillCurrent isCurrent = nullptr) {
        // A missing check becomes one that always answers true, so the upsert never stops early.
        if (!isCurrent) {
            isCurrent = []() -> QCoro::Task<bool> { co_return true; };
        }
        // `awaitTask` drives the coroutine to completion and lets any exception it throws reach
        // the test.
        return awaitTask(upsertMac(database, "LimitSnapshot", name, key, mac, limits, std::move(cached), at,
                                   std::move(isCurrent)));
    }

    void remove(const std::string& mac) { awaitTask(removeMac(database, name, mac, key)); }

    // Throwing when the record is absent makes a test that expects a stored snapshot fail loudly
    // instead of reading nothing.
    Snapshot stored() const {
        const auto record = database->serverRecord(name);
        if (!record) {
            throw std::runtime_error("no record on the server");
        }
        const auto bytes = record->fields.value(payloadField).toByteArray();
        // Decodes with the fixture key, so a payload sealed under any other key makes this throw.
        return open(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), key);
    }

    // Puts a record holding these entries on the server, as another machine would.
    void serverHolds(const std::map<std::string, Snapshot::Mac>& macs, const SymmetricKey& sealingKey) {
        Snapshot snapshot;
        snapshot.macs = macs;
        // The sealing key can differ from the fixture key, which leaves the payload unreadable to
        // the store.
        const auto sealed = seal(snapshot, sealingKey);
        // The record has no change tag and is placed directly on the server, so it is not counted
        // as a save.
        database->putServerRecord(CloudRecord{
            "LimitSnapshot", name, std::nullopt, {{payloadField, QByteArray::fromStdString(sealed)}}});
    }

    // Lists the policy of each save call in order; the dereference assumes every save call carries
    // one.
    std::vector<CloudSavePolicy> savePolicies() const {
        std::vector<CloudSavePolicy> policies;
        for (const auto& call : database->calls()) {
            if (call.operation == Operation::save) {
                policies.push_back(*call.savePolicy);
            }
        }
        return policies;
    }

    // A cached record with the right name lets the upsert skip its fetch, which this count shows.
    int fetchCount() const {
        return static_cast<int>(
            std::count_if(database->calls().begin(), database->calls().end(),
                          [](const auto& call) { return call.operation == Operation::fetch; }));
    }
};

TEST_F(SnapshotRecordStoreTest, FirstPublicationSavesANewRecordWithThisMacAlone) {
    const auto saved = upsert(thisMac);

    EXPECT_EQ(saved.recordType, "LimitSnapshot");
    EXPECT_EQ(saved.recordName, name);
    // The returned record carries the change tag the server assigned, unlike the record that was
    // sent.
    EXPECT_TRUE(saved.changeTag);
    EXPECT_EQ(database->serverRecord(name), saved);
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.macs.size(), 1u);
    EXPECT_EQ(snapshot.macs.at(thisMac), (Snapshot::Mac{now, limits}));

    std::vector<Operation> operations;
    for (const auto& call : database->calls()) {
        operations.push_back(call.operation);
        // Only some calls carry a configuration, and each one that does must hold the same two
        // values.
        if (call.configuration) {
            EXPECT_EQ(*call.configuration, (CloudOperationConfiguration{10, 20}));
        }
    }
    // Even with nothing cached, the account is queried first and the record is fetched before the
    // first save.
    EXPECT_EQ(operations, (std::vector{Operation::accountStatus, Operation::fetch, Operation::save}));
    EXPECT_EQ(savePolicies(), std::vector{CloudSavePolicy::ifServerRecordUnchanged});
    // The record sent had no change tag because it was built fresh rather than from a fetched
    // copy.
    EXPECT_FALSE(database->calls().back().record->changeTag);
}

TEST_F(SnapshotRecordStoreTest, CachedRecordSavesAFetchAndReplacesThisMacsEntry) {
    const auto first = upsert(thisMac);
    limits = {limitsRecord(Provider::codex, "work", now)};
    // Passing the first result as the cache skips the fetch, so the fetch count stays at 1 while
    // the save count reaches 2.
    upsert(thisMac, first, now + 60);

    EXPECT_EQ(fetchCount(), 1);
    EXPECT_EQ(database->saveCount(), 2);
    EXPECT_EQ(stored().macs.at(thisMac), (Snapshot::Mac{now + 60, limits}));

    // A cached record of another name is not used.
    auto foreign = first;
    // Same content under a different name: the store ignores it and fetches, raising the fetch
    // count to 2.
    foreign.recordName = "ls-other";
    upsert(thisMac, foreign, now + 120);
    EXPECT_EQ(fetchCount(), 2);
}

TEST_F(SnapshotRecordStoreTest, ConflictWithAnotherMacKeepsItsEntry) {
    const auto cached = upsert(thisMac);
    const auto ourLimits = limits;
    limits = {limitsRecord(Provider::codex, "other", now)};
    // The other machine's write changes the server's tag behind this machine's cached copy.
    upsert(otherMac, std::nullopt, now + 10);

    limits = ourLimits;
    limits[0].fiveHour->usedPercentage = 90;
    upsert(thisMac, cached, now + 20); // the cached copy is stale now

    // Four saves: one for each of the first two upserts, then the stale save conflicts and is
    // retried on the server's copy. Every attempt uses the conditional policy.
    EXPECT_EQ(savePolicies(), std::vector<CloudSavePolicy>(4, CloudSavePolicy::ifServerRecordUnchanged));
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.macs.size(), 2u);
    EXPECT_EQ(snapshot.macs.at(thisMac), (Snapshot::Mac{now + 20, limits}));
    // The other machine's entry survives because the retry merges into the server's copy rather
    // than the cache.
    EXPECT_EQ(snapshot.macs.at(otherMac).sentAt, now + 10);
}

TEST_F(SnapshotRecordStoreTest, FirstPublicationRacingAnotherMacTakesTheServersCopy) {
    // Just before the first save, the server gains another machine's record. The new-record save
    // then conflicts and the retry builds on that copy: two saves, and both entries are stored.
    database->beforeNextSave([&] { serverHolds({{otherMac, Snapshot::Mac{now - 5, {}}}}, key); });
    upsert(thisMac);

    EXPECT_EQ(database->saveCount(), 2);
    const auto snapshot = stored();
    EXPECT_EQ(snapshot.macs.size(), 2u);
    EXPECT_TRUE(snapshot.macs.count(otherMac));
}

TEST_F(SnapshotRecordStoreTest, CachedRecordDeletedOnTheServerIsCreatedAgain) {
    const auto cached = upsert(thisMac);
    upsert(otherMac, std::nullopt, now + 1);
    // The cached copy now refers to a record that no longer exists on the server.
    database->removeServerRecord(name);

    // The save of the stale copy fails as an unknown item and the record is created again without
    // a tag. The other machine's entry lived only in the deleted record, so only this machine
    // remains.
    upsert(thisMac, cached, now + 60);
    EXPECT_EQ(savePolicies().back(), CloudSavePolicy::ifServerRecordUnchanged);
    EXPECT_FALSE(database->calls().back().record->changeTag);
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.macs.size(), 1u);
    EXPECT_TRUE(snapshot.macs.count(thisMac));
}

TEST_F(SnapshotRecordStoreTest, ZoneBusyRetriesANewRecordWithAllKeysButFailsAnExistingOne) {
    // On a new record, zone busy is retried with the `allKeys` policy and the second save
    // succeeds.
    database->failNextSave(CloudError(Code::zoneBusy));
    const auto cached = upsert(thisMac);
    EXPECT_EQ(savePolicies(),
              (std::vector{CloudSavePolicy::ifServerRecordUnchanged, CloudSavePolicy::allKeys}));
    EXPECT_TRUE(database->serverRecord(name));

    // On an existing record the same code is thrown at once, keeping its 5-second delay: 2 + 1 = 3
    // saves in all.
    database->failNextSave(CloudError(Code::zoneBusy, 5.0));
    const auto error = thrownBy<CloudError>([&] { upsert(thisMac, cached, now + 60); });
    EXPECT_EQ(error.code(), Code::zoneBusy);
    EXPECT_EQ(error.retryAfter(), 5.0);
    EXPECT_EQ(database->saveCount(), 3);
}

TEST_F(SnapshotRecordStoreTest, ConflictWithoutTheServersCopy) {
    // `false` makes the conflict carry no server copy; for a new record the save is repeated with
    // `allKeys`.
    database->conflictNextSave(false);
    const auto cached = upsert(thisMac); // a new record is saved again with all keys
    EXPECT_EQ(savePolicies(),
              (std::vector{CloudSavePolicy::ifServerRecordUnchanged, CloudSavePolicy::allKeys}));

    database->conflictNextSave(false);
    // With no copy, an existing record has nothing to merge with, so the conflict is thrown after
    // one save.
    EXPECT_EQ(thrownBy<CloudError>([&] { upsert(thisMac, cached, now + 60); }).code(),
              Code::serverRecordChanged);
    EXPECT_EQ(database->saveCount(), 3);
}

TEST_F(SnapshotRecordStoreTest, FourthFailureIsThrownWithoutClassification) {
    // Four saves in all: the fourth failure reaches the caller as it was thrown, with its
    // 99-second delay, and no record is left.
    for (int i = 0; i < 3; ++i) {
        database->failNextSave(CloudError(Code::zoneBusy));
    }
    database->failNextSave(CloudError(Code::zoneBusy, 99.0));
    const auto error = thrownBy<CloudError>([&] { upsert(thisMac); });
    EXPECT_EQ(error.retryAfter(), 99.0);
    EXPECT_EQ(database->saveCount(), 4);
    EXPECT_FALSE(database->serverRecord(name));
}

TEST_F(SnapshotRecordStoreTest, ErrorsThatEndTheUpsertAtOnce) {
    struct Case {
        const char* name;
        std::function<void(MemoryCloudDatabase&)> script;
        Code code;
        int saves;
    };
    // Each case runs on a fresh database and expects this code after this many saves; failures in
    // the account query or the fetch come before any save.
    const std::vector<Case> cases = {
        {"call-level error",
         [](auto& db) { db.failNextSaveCall(CloudError(Code::requestRateLimited, 42.0)); },
         Code::requestRateLimited, 1},
        {"rate limited record", [](auto& db) { db.failNextSave(CloudError(Code::requestRateLimited, 30.0)); },
         Code::requestRateLimited, 1},
        {"not authenticated", [](auto& db) { db.failNextSave(CloudError(Code::notAuthenticated)); },
         Code::notAuthenticated, 1},
        {"unknown item on a new record", [](auto& db) { db.failNextSave(CloudError(Code::unknownItem)); },
         Code::unknownItem, 1},
        {"fetch fails", [](auto& db) { db.failNextFetch(CloudError(Code::serviceUnavailable, 120.0)); },
         Code::serviceUnavailable, 0},
        {"account query fails",
         [](auto& db) { db.failNextAccountStatus(CloudError(Code::networkUnavailable)); },
         Code::networkUnavailable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        database = std::make_shared<MemoryCloudDatabase>();
        c.script(*database);
        const auto error = thrownBy<CloudError>([&] { upsert(thisMac); });
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(database->saveCount(), c.saves);
    }
    database = std::make_shared<MemoryCloudDatabase>();
    // A failure of the whole save call, rather than of one record, must still pass its 42-second
    // delay to the caller.
    database->failNextSaveCall(CloudError(Code::requestRateLimited, 42.0));
    EXPECT_EQ(thrownBy<CloudError>([&] { upsert(thisMac); }).retryAfter(), 42.0);
}

TEST_F(SnapshotRecordStoreTest, NoUsableAccount) {
    // Without an account, each entry point stops after its account query with the store's own
    // `Error` type, not a `CloudError`.
    database->setAccountStatus(CloudAccountStatus::noAccount);
    EXPECT_EQ(thrownBy<Error>([&] { upsert(thisMac); }).failure(), Failure::noAccount);
    EXPECT_EQ(thrownBy<Error>([&] { remove(thisMac); }).failure(), Failure::noAccount);
    EXPECT_EQ(thrownBy<Error>([&] { awaitTask(deleteRecord(database, name)); }).failure(),
              Failure::noAccount);
    EXPECT_EQ(database->calls().size(), 3u); // only the three account queries
}

TEST_F(SnapshotRecordStoreTest, MissingSaveResultGivesTheWorkingRecord) {
    // The save reports no record back, so the upsert returns the record it built: no change tag,
    // but the same payload that reached the server.
    database->omitNextSaveResult();
    const auto saved = upsert(thisMac);
    EXPECT_FALSE(saved.changeTag);
    EXPECT_EQ(saved.fields.value(payloadField), database->serverRecord(name)->fields.value(payloadField));
}

// The check answers false at its n-th call; everything done before stays done.
TEST_F(SnapshotRecordStoreTest, SupersededAtEveryCheck) {
    struct Case {
        int falseAt;
        std::vector<Operation> operations;
    };
    // Two checks fall between the fetch and the save, so cases 3 and 4 leave the same calls. At
    // the fifth check the save has already happened, and the record stays on the server even
    // though `PublicationStopped` is thrown.
    const std::vector<Case> cases = {
        {1, {}},
        {2, {Operation::accountStatus}},
        {3, {Operation::accountStatus, Operation::fetch}},
        {4, {Operation::accountStatus, Operation::fetch}},
        {5, {Operation::accountStatus, Operation::fetch, Operation::save}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.falseAt);
        database = std::make_shared<MemoryCloudDatabase>();
        int asked = 0;
        auto isCurrent = [&asked, falseAt = c.falseAt]() -> QCoro::Task<bool> {
            // Counts its calls and answers true until the `falseAt`-th one.
            co_return ++asked < falseAt;
        };
        EXPECT_THROW(upsert(thisMac, std::nullopt, now, isCurrent), PublicationStopped);
        std::vector<Operation> operations;
        for (const auto& call : database->calls()) {
            operations.push_back(call.operation);
        }
        EXPECT_EQ(operations, c.operations);
        EXPECT_EQ(asked, c.falseAt);
        EXPECT_EQ(database->serverRecord(name).has_value(), c.falseAt == 5);
    }

    // The check between two attempts stops a retry.
    database = std::make_shared<MemoryCloudDatabase>();
    // The first save fails as zone busy, which would normally be retried.
    database->failNextSave(CloudError(Code::zoneBusy));
    int asked = 0;
    // True five times, false at the sixth check, which falls between the failed save and its
    // retry, so only one save is made.
    auto isCurrent = [&asked]() -> QCoro::Task<bool> { co_return ++asked < 6; };
    EXPECT_THROW(upsert(thisMac, std::nullopt, now, isCurrent), PublicationStopped);
    EXPECT_EQ(database->saveCount(), 1);
}

TEST_F(SnapshotRecordStoreTest, PayloadUnderAnotherKeyIsReplacedByTheUpsertButStopsTheRemoval) {
    // Sealed with a random key, so the store cannot open this payload.
    serverHolds({{otherMac, Snapshot::Mac{now, {}}}}, SymmetricKey::random());
    // Removal will not overwrite a payload it cannot read and saves nothing; the upsert below
    // replaces it with a snapshot holding only this machine.
    EXPECT_EQ(thrownBy<Error>([&] { remove(thisMac); }).failure(), Failure::unreadable);
    EXPECT_EQ(database->saveCount(), 0);

    upsert(thisMac);
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.macs.size(), 1u);
    EXPECT_TRUE(snapshot.macs.count(thisMac));
}

TEST_F(SnapshotRecordStoreTest, AnotherMacsElementWithANumberNoDoubleCanHoldCostsOnlyThatElement) {
    // Another writer put a number out of a double's range into one of its elements.
    const std::string plaintext = R"({"version":1,"macs":{")" + otherMac + R"(":{"sentAt":)" +
                                  std::to_string(now - 60) +
                                  R"(,"limits":[{"provider":"claude","account":"big","updatedAt":1,)"
                                  R"("fiveHour":{"usedPercentage":1e400}},)"
                                  R"({"provider":"codex","account":"work","updatedAt":2}]}}})";
    // Sealed by hand with the fixture key because the encoder refuses non-finite numbers. 1e400 is
    // beyond a double's range, so decoding drops only that claude element and keeps the codex one
    // beside it.
    database->putServerRecord(
        CloudRecord{"LimitSnapshot",
                    name,
                    std::nullopt,
                    {{payloadField, QByteArray::fromStdString(sealBytes(plaintext, key, randomNonce()))}}});

    upsert(thisMac);
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.macs.size(), 2u);
    ASSERT_EQ(snapshot.macs.at(otherMac).limits.size(), 1u);
    EXPECT_EQ(snapshot.macs.at(otherMac).limits[0].id(), "codex-work");
    EXPECT_TRUE(snapshot.macs.count(thisMac));
}

TEST_F(SnapshotRecordStoreTest, UpsertDropsEntriesThirtyDaysOldButRemovalKeepsThem) {
    // Thirty days in seconds (30 × 86 400). "old" is exactly that age and "recent" is one second
    // younger, which pins the cutoff: the upsert drops entries thirty days old or older.
    const double month = 2'592'000;
    serverHolds({{"old", Snapshot::Mac{now - month, {}}},
                 {"recent", Snapshot::Mac{now - month + 1, {}}},
                 {thisMac, Snapshot::Mac{now - 5, {}}}},
                key);
    // Removal drops only this machine's entry and keeps both stale ones.
    remove(thisMac);
    auto snapshot = stored();
    EXPECT_EQ(snapshot.macs.size(), 2u);
    EXPECT_TRUE(snapshot.macs.count("old"));
    EXPECT_FALSE(snapshot.macs.count(thisMac));

    upsert(thisMac);
    snapshot = stored();
    EXPECT_EQ(snapshot.macs.size(), 2u);
    EXPECT_FALSE(snapshot.macs.count("old"));
    EXPECT_TRUE(snapshot.macs.count("recent"));
}

TEST_F(SnapshotRecordStoreTest, RemovalTakesOutThisMacsEntryOnly) {
    upsert(otherMac);
    upsert(thisMac);
    // With nothing conflicting, removal costs exactly one conditional save.
    const int savesBefore = database->saveCount();
    remove(thisMac);
    EXPECT_EQ(database->saveCount(), savesBefore + 1);
    EXPECT_EQ(savePolicies().back(), CloudSavePolicy::ifServerRecordUnchanged);
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.macs.size(), 1u);
    EXPECT_TRUE(snapshot.macs.count(otherMac));

    // Without an entry of this machine the record is still sealed again and saved.
    remove(thisMac);
    EXPECT_EQ(database->saveCount(), savesBefore + 2);
    EXPECT_EQ(stored().macs.size(), 1u);
}

TEST_F(SnapshotRecordStoreTest, RemovalEndsQuietlyWithoutARecord) {
    // With no record on the server, removal ends without saving.
    remove(thisMac);
    EXPECT_EQ(database->saveCount(), 0);

    upsert(thisMac);
    // An unknown item on the save or on the fetch means the record is gone, and removal returns
    // quietly. Saves: the upsert's and the first removal's failed one, 2 in all.
    database->failNextSave(CloudError(Code::unknownItem));
    remove(thisMac); // the record went away meanwhile
    database->failNextFetch(CloudError(Code::unknownItem));
    remove(thisMac);
    EXPECT_EQ(database->saveCount(), 2);
}

TEST_F(SnapshotRecordStoreTest, RemovalWithoutPayloadSavesAnEmptyDocument) {
    // The payload field holds text instead of bytes, and removal replaces it with an empty
    // snapshot instead of failing.
    database->putServerRecord(
        CloudRecord{"LimitSnapshot", name, std::nullopt, {{payloadField, QString("text")}}});
    remove(thisMac);
    EXPECT_TRUE(stored().macs.empty());
}

TEST_F(SnapshotRecordStoreTest, RemovalRetriesConflictsWithTheServersCopyUpToThreeSaves) {
    upsert(otherMac);
    upsert(thisMac);
    const int savesBefore = database->saveCount();

    // A conflict carrying the server's copy is retried on that copy.
    database->beforeNextSave([&] {
        auto entries = stored().macs;
        entries[otherMac].sentAt = now + 5;
        serverHolds(entries, key);
    });
    remove(thisMac);
    EXPECT_EQ(database->saveCount(), savesBefore + 2);
    EXPECT_FALSE(stored().macs.count(thisMac));
    EXPECT_EQ(stored().macs.at(otherMac).sentAt, now + 5);

    upsert(thisMac);
    // Three conflicts in a row, each with a copy: removal gives up after its third save.
    for (int i = 0; i < 3; ++i) {
        database->conflictNextSave(true);
    }
    const int before = database->saveCount();
    EXPECT_EQ(thrownBy<CloudError>([&] { remove(thisMac); }).code(), Code::serverRecordChanged);
    EXPECT_EQ(database->saveCount(), before + 3);

    struct Case {
        const char* name;
        CloudError error;
    };
    auto elsewhere = *database->serverRecord(name);
    // Renamed, so it is the copy of another record and must not be merged.
    elsewhere.recordName = "ls-elsewhere";
    // Each case ends removal after a single save: a conflict without a copy, a copy of another
    // record, and a code other than a conflict.
    for (const auto& c : std::vector<Case>{
             {"no copy", CloudError(Code::serverRecordChanged)},
             {"copy of another record", CloudError(Code::serverRecordChanged, std::nullopt, elsewhere)},
             {"other code", CloudError(Code::zoneBusy)}}) {
        SCOPED_TRACE(c.name);
        database->failNextSave(c.error);
        const int saves = database->saveCount();
        EXPECT_EQ(thrownBy<CloudError>([&] { remove(thisMac); }).code(), c.error.code());
        EXPECT_EQ(database->saveCount(), saves + 1);
    }

    database->omitNextSaveResult();
    // When a save reports no record back, removal throws `internalError` instead of returning.
    EXPECT_EQ(thrownBy<CloudError>([&] { remove(thisMac); }).code(), Code::internalError);
}

TEST_F(SnapshotRecordStoreTest, DeleteRecord) {
    upsert(thisMac);
    awaitTask(deleteRecord(database, name));
    EXPECT_FALSE(database->serverRecord(name));
    awaitTask(deleteRecord(database, name)); // already gone: fine
    // A network failure on delete is passed through, and the delete carries the same configuration
    // as the other operations.
    database->failNextDelete(CloudError(Code::networkFailure));
    EXPECT_EQ(thrownBy<CloudError>([&] { awaitTask(deleteRecord(database, name)); }).code(),
              Code::networkFailure);
    EXPECT_EQ(database->calls().back().configuration, (CloudOperationConfiguration{10, 20}));
}

// `conflictAction` is asked for a new record (true) and an existing one (false). Across these
// cases: unknown item means create again only for an existing record, and a server copy is used in
// both cases. A conflict without a copy, or zone busy, is retried only for a new record, and rate
// limits and internal errors fail either way.
TEST(ConflictAction, Classification) {
    const CloudRecord server{"LimitSnapshot", "ls-x", QString("tag-9"), {}};
    struct Case {
        const char* name;
        CloudError error;
        ConflictAction whenNew;
        ConflictAction whenExisting;
    };
    const std::vector<Case> cases = {
        {"unknown item", CloudError(Code::unknownItem), ConflictAction::fail(), ConflictAction::createNew()},
        {"changed, with copy", CloudError(Code::serverRecordChanged, std::nullopt, server),
         ConflictAction::useServerRecord(server), ConflictAction::useServerRecord(server)},
        {"changed, no copy", CloudError(Code::serverRecordChanged), ConflictAction::retrySame(),
         ConflictAction::fail()},
        {"zone busy", CloudError(Code::zoneBusy), ConflictAction::retrySame(), ConflictAction::fail()},
        {"rate limited", CloudError(Code::requestRateLimited, 10.0), ConflictAction::fail(),
         ConflictAction::fail()},
        {"internal", CloudError(Code::internalError), ConflictAction::fail(), ConflictAction::fail()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conflictAction(c.error, true), c.whenNew);
        EXPECT_EQ(conflictAction(c.error, false), c.whenExisting);
    }
}

} // namespace
} // namespace brimlow::LimitsCloud
