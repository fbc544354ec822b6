/*
 * Checks that CloudBackend counts as configured and hands out a public database only while one has
 * been given to configure, and that configuring with null undoes this.
 */
#include "phone/CloudBackend.h"

#include "phone/MemoryCloudDatabase.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

TEST(CloudBackend, PublishingIsPossibleOnlyWithAConfiguredDatabase) {
    EXPECT_FALSE(CloudBackend::isConfigured()); // this build has no backend of its own
    EXPECT_EQ(CloudBackend::publicDatabase(), nullptr);

    const auto database = std::make_shared<MemoryCloudDatabase>();
    CloudBackend::configure(database);
    EXPECT_TRUE(CloudBackend::isConfigured());
    EXPECT_EQ(CloudBackend::publicDatabase(), database);

    CloudBackend::configure(nullptr);
    EXPECT_FALSE(CloudBackend::isConfigured());
}

} // namespace
} // namespace brimlow
