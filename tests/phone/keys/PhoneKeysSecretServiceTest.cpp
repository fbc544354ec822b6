// Both phone keys over a real GNOME Keyring. Run only through with-secret-service.sh, which starts a
// throwaway keyring on a private session bus; CTest does that.

#include "phone/keys/KeyTestSupport.h"
#include "phone/keys/PhoneKeychain.h"
#include "phone/keys/SharedKey.h"
#include "platform/secrets/SecretServiceItemStore.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

TEST(PhoneKeysInKeyring, IphoneKeyIsMadeOnceAndAnItemThatIsNotAKeyIsReplaced) {
    SecretServiceItemStore store;
    ASSERT_EQ(store.addItem(SharedKey::baseQuery(), "label", std::string(16, 'x')), SecretStatus::success);
    EXPECT_FALSE(SharedKey::load(store));

    SymmetricKey created = SharedKey::loadOrCreate(store);
    EXPECT_EQ(SharedKey::loadOrCreate(store), created);
    EXPECT_EQ(SharedKey::loadChecked(store), created);
    EXPECT_EQ(store.copyItem(SharedKey::baseQuery()).data, bytesOf(created));
}

TEST(PhoneKeysInKeyring, LinkKeyIsSavedReplacedAndDeleted) {
    SecretServiceItemStore store;
    PhoneKeychain keychain(store);
    EXPECT_FALSE(keychain.load());
    EXPECT_EQ(keychain.save(keyFrom(1)), keyFrom(1));
    EXPECT_EQ(keychain.save(keyFrom(2)), keyFrom(1));
    keychain.replace(keyFrom(3));
    EXPECT_EQ(keychain.load(), keyFrom(3));
    keychain.deleteKey();
    EXPECT_FALSE(keychain.load());
    keychain.deleteKey();
}

} // namespace
} // namespace brimlow::testing
