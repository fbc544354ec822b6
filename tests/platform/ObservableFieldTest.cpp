#include "platform/qt/ObservableField.h"

#include <gtest/gtest.h>

#include <string>

namespace brimlow {
namespace {

// Equal by `value` alone, so that the test can see whether an equal value was stored anyway.
struct Tagged {
    int value;
    std::string tag;
    bool operator==(const Tagged& other) const { return value == other.value; }
};

TEST(ObservableFieldTest, EveryValueIsStoredButOnlyADifferentOneCountsAsAChange) {
    ObservableField<Tagged> field(Tagged{1, "first"});
    EXPECT_FALSE(field.set(Tagged{1, "second"}));
    EXPECT_EQ(field.get().tag, "second") << "an equal value is stored silently";
    EXPECT_TRUE(field.set(Tagged{2, "third"}));
    EXPECT_EQ(field.get().value, 2);
}

} // namespace
} // namespace brimlow
