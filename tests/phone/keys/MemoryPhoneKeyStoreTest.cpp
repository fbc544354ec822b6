/*
 * Checks that the in-memory key store holds one key: save keeps and returns an existing key,
 * replace overwrites it, and deleting twice or saving after a delete both work.
 */
#include "phone/keys/MemoryPhoneKeyStore.h"

#include "phone/keys/KeyTestSupport.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

TEST(MemoryPhoneKeyStore, KeepsOneKeyAndTheFirstSavedOneWins) {
    MemoryPhoneKeyStore store;
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.save(keyFrom(1)), keyFrom(1));
    EXPECT_EQ(store.save(keyFrom(2)), keyFrom(1));
    EXPECT_EQ(store.load(), keyFrom(1));
    store.replace(keyFrom(3));
    EXPECT_EQ(store.load(), keyFrom(3));
    store.deleteKey();
    EXPECT_FALSE(store.load());
    store.deleteKey();
    EXPECT_EQ(store.save(keyFrom(4)), keyFrom(4));
}

} // namespace
} // namespace brimlow::testing
