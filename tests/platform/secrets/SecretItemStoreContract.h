/*
 * Runs one typed gtest suite against any SecretItemStore. Each test gets a fresh store from the
 * Maker's make() and a query built from the running test's name, then checks the status that
 * copyItem, addItem, updateItem and deleteItem return, and the data they hand back. The first test
 * is a script whose steps depend on what the earlier steps left in the store, so their order
 * matters. The other tests check that service, account and access group each key items apart, and
 * that every byte value comes back unchanged. REGISTER_TYPED_TEST_SUITE_P lists the tests, and
 * each store's own file instantiates them with INSTANTIATE_TYPED_TEST_SUITE_P.
 */
#pragma once

// What every SecretItemStore must do, run against each implementation. A suite instantiates it with a
// type that has `static std::unique_ptr<SecretItemStore> make()`. Queries are unique per test, so the
// suite also runs against a store that keeps items between tests.

#include "platform/secrets/SecretItemStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brimlow::testing {

// The service is "brimlow.test." followed by gtest's suite name and test name, so no two tests
// share an item even in a store that keeps items between tests. A test that needs two items passes
// a second account name, and all of them share the fixed access group.
inline SecretItemQuery uniqueQuery(const std::string& account = "account") {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return {std::string("brimlow.test.") + test->test_suite_name() + "." + test->name(), account,
            "test.access.group"};
}

// Byte i is first + i, and the cast keeps only the low 8 bits. For example, first 0xE0 with length
// 32 gives 0xE0 to 0xFF, then 0x00 to 0x1F. With length 256 and first 0x00, each byte value
// appears once, in order.
inline std::string bytesOfLength(std::size_t length, unsigned char first) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<char>(first + i));
    }
    return bytes;
}

// The store is made by the member initializer, so each test in the suite starts with a new store
// from Maker::make().
template <class Maker> class SecretItemStoreContract : public ::testing::Test {
protected:
    std::unique_ptr<SecretItemStore> store = Maker::make();
};

TYPED_TEST_SUITE_P(SecretItemStoreContract);

TYPED_TEST_P(SecretItemStoreContract, StatusesOfEachOperation) {
    enum class Call { copy, add, update, remove };
    struct Step {
        const char* what;
        Call call;
        std::string data;
        SecretStatus expected;
        // A nullopt means the data is not compared, as on a notFound step where a store may return
        // anything.
        std::optional<std::string> expectedData = std::nullopt;
    };
    const std::string first = bytesOfLength(32, 0x00);  // includes a NUL byte
    const std::string second = bytesOfLength(32, 0xE0); // wraps past 0xFF
    const std::string shorter = bytesOfLength(16, 0x41);
    // The script starts from a query no earlier test used, so the first three calls must miss. A
    // duplicate add must keep the first data. The 16-byte update must replace all 32 bytes rather
    // than overwrite a prefix. After a delete, the same query can be added again.
    const std::vector<Step> steps = {
        {"copy of a missing item", Call::copy, "", SecretStatus::notFound},
        {"update of a missing item", Call::update, shorter, SecretStatus::notFound},
        {"delete of a missing item", Call::remove, "", SecretStatus::notFound},
        {"add", Call::add, first, SecretStatus::success},
        {"copy after add", Call::copy, "", SecretStatus::success, first},
        {"second add", Call::add, second, SecretStatus::duplicateItem},
        {"copy after duplicate add keeps the first data", Call::copy, "", SecretStatus::success, first},
        {"update", Call::update, shorter, SecretStatus::success},
        {"copy after update", Call::copy, "", SecretStatus::success, shorter},
        {"delete", Call::remove, "", SecretStatus::success},
        {"copy after delete", Call::copy, "", SecretStatus::notFound},
        {"second delete", Call::remove, "", SecretStatus::notFound},
        {"add after delete", Call::add, second, SecretStatus::success},
        {"copy after new add", Call::copy, "", SecretStatus::success, second},
    };
    const SecretItemQuery query = uniqueQuery();
    for (const Step& step : steps) {
        // The steps use EXPECT rather than ASSERT, so a failing step does not stop the script, and
        // the trace names the step that failed.
        SCOPED_TRACE(step.what);
        switch (step.call) {
        case Call::copy: {
            SecretItemRead read = this->store->copyItem(query);
            EXPECT_EQ(read.status, step.expected);
            if (step.expectedData) {
                EXPECT_EQ(read.data, *step.expectedData);
            }
            break;
        }
        case Call::add:
            EXPECT_EQ(this->store->addItem(query, "label", step.data), step.expected);
            break;
        case Call::update:
            EXPECT_EQ(this->store->updateItem(query, step.data), step.expected);
            break;
        case Call::remove:
            EXPECT_EQ(this->store->deleteItem(query), step.expected);
            break;
        }
    }
}

// Each of the three queries differs from base in exactly one field. Calls on it must never reach
// base's item, an add under it must make a separate item, and base must still read "base" at the
// end.
TYPED_TEST_P(SecretItemStoreContract, ServiceAccountAndAccessGroupEachKeepItemsApart) {
    const SecretItemQuery base = uniqueQuery();
    // ASSERT, because every later check assumes base exists.
    ASSERT_EQ(this->store->addItem(base, "label", "base"), SecretStatus::success);

    SecretItemQuery otherService = base;
    otherService.service += ".other";
    SecretItemQuery otherAccount = base;
    otherAccount.account = "other-account";
    SecretItemQuery otherGroup = base;
    otherGroup.accessGroup = "other.access.group";

    for (const SecretItemQuery& other : {otherService, otherAccount, otherGroup}) {
        SCOPED_TRACE(other.service + " / " + other.account + " / " + other.accessGroup);
        EXPECT_EQ(this->store->copyItem(other).status, SecretStatus::notFound);
        EXPECT_EQ(this->store->updateItem(other, "x"), SecretStatus::notFound);
        EXPECT_EQ(this->store->deleteItem(other), SecretStatus::notFound);
        EXPECT_EQ(this->store->addItem(other, "label", "other"), SecretStatus::success);
        EXPECT_EQ(this->store->copyItem(other).data, "other");
    }
    SecretItemRead read = this->store->copyItem(base);
    EXPECT_EQ(read.status, SecretStatus::success);
    EXPECT_EQ(read.data, "base");
}

TYPED_TEST_P(SecretItemStoreContract, EveryByteValueSurvives) {
    const SecretItemQuery query = uniqueQuery();
    // All 256 byte values in order, including NUL, which would end a C string early.
    const std::string all = bytesOfLength(256, 0x00);
    ASSERT_EQ(this->store->addItem(query, "label", all), SecretStatus::success);
    EXPECT_EQ(this->store->copyItem(query).data, all);
}

REGISTER_TYPED_TEST_SUITE_P(SecretItemStoreContract, StatusesOfEachOperation,
                            ServiceAccountAndAccessGroupEachKeepItemsApart, EveryByteValueSurvives);

} // namespace brimlow::testing
