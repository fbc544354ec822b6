/*
 * Runs the shared SecretItemStore contract against MemorySecretItemStore and checks its scripted
 * failures.
 */
#include "platform/secrets/MemorySecretItemStore.h"

#include "platform/secrets/SecretItemStoreContract.h"

namespace brimlow::testing {
namespace {

struct MakeMemoryStore {
    static std::unique_ptr<SecretItemStore> make() { return std::make_unique<MemorySecretItemStore>(); }
};
// Instantiates the typed contract suite with a factory whose make returns a fresh memory store.
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, SecretItemStoreContract, MakeMemoryStore);

TEST(MemorySecretItemStore, ScriptedStatusesAnswerTheNextCallsInOrderAndChangeNothing) {
    MemorySecretItemStore store;
    const SecretItemQuery query{"service", "account", "group"};
    store.put(query, {"label", "data"});
    // Failures queue per operation: the two copy failures answer the next two copies in the order
    // given, and the remove failure answers the first delete, however calls to different
    // operations interleave.
    store.failNext(MemorySecretItemStore::Operation::copy, SecretStatus::interactionNotAllowed);
    // A status given as a raw number must come back unchanged.
    store.failNext(MemorySecretItemStore::Operation::remove, static_cast<SecretStatus>(-34018));
    store.failNext(MemorySecretItemStore::Operation::copy, SecretStatus::notFound);

    EXPECT_EQ(store.deleteItem(query), static_cast<SecretStatus>(-34018));
    EXPECT_EQ(store.copyItem(query).status, SecretStatus::interactionNotAllowed);
    EXPECT_EQ(store.copyItem(query).status, SecretStatus::notFound);
    SecretItemRead read = store.copyItem(query);
    EXPECT_EQ(read.status, SecretStatus::success);
    EXPECT_EQ(read.data, "data");
    EXPECT_EQ(store.calls(MemorySecretItemStore::Operation::copy), 3);
    EXPECT_EQ(store.calls(MemorySecretItemStore::Operation::remove), 1);
    // Scripted statuses change nothing: the item stays, and every call, failed or not, is counted.
    EXPECT_EQ(store.itemCount(), 1u);
}

} // namespace
} // namespace brimlow::testing
