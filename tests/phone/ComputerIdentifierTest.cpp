/*
 * Checks that computerIdentifier makes an upper-case version-4 UUID once per settings store and
 * keeps it under "macID". It returns stored text unchanged and replaces a value that is not text.
 * The no-argument form keeps its identifier through the file-backed store.
 */
#include "phone/ComputerIdentifier.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <regex>

namespace brimlow {
namespace {

// Matches only the version-4 form: the third group starts with 4, the fourth starts with 8, 9, A
// or B, and only upper-case hex digits are allowed.
const std::regex upperCaseUuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");

TEST(ComputerIdentifier, MadeOnceAsAnUpperCaseUuidAndKept) {
    MemorySettingsStore settings;
    const auto identifier = computerIdentifier(settings);
    EXPECT_TRUE(std::regex_match(identifier, upperCaseUuid)) << identifier;
    EXPECT_EQ(settings.stringValue("macID"), identifier);
    EXPECT_EQ(computerIdentifier(settings), identifier);

    MemorySettingsStore other;
    EXPECT_NE(computerIdentifier(other), identifier);
}

TEST(ComputerIdentifier, StoredTextIsGivenAsItIs) {
    MemorySettingsStore settings;
    settings.setString("macID", "lower-case-kept");
    EXPECT_EQ(computerIdentifier(settings), "lower-case-kept");

    settings.setInteger("macID", 7); // not a text: replaced
    EXPECT_TRUE(std::regex_match(computerIdentifier(settings), upperCaseUuid));
}

TEST(ComputerIdentifier, StandardSettingsFileKeepsItAcrossProcesses) {
    testing::TemporaryHome home;
    const auto identifier = computerIdentifier();
    EXPECT_TRUE(std::regex_match(identifier, upperCaseUuid));
    EXPECT_EQ(computerIdentifier(), identifier);
    EXPECT_EQ(FileSettingsStore().stringValue("macID"), identifier);
}

} // namespace
} // namespace brimlow
