/*
 * Tests the configure and clear paths of the private-update command against an in-memory secret
 * store. The ConfigurationFile fixture seeds stored credentials; configure runs
 * configurePrivateUpdates through a PrivateUpdateSecretStore and turns a thrown
 * PrivateUpdateFailure into its case, and the tests check that case and that the seeded item and
 * the write counts stay untouched. A valid file must replace the item and be left unchanged
 * itself, and the file must be read and parsed before the store's missing group is reported. The
 * last test checks that runPrivateUpdateCommand writes success to one stream and failures to the
 * other with exit status 0 or 2, and that reportPrivateUpdateFailure gives a generic message for
 * any other exception.
 */
#include "update/PrivateUpdateCommand.h"

#include "platform/secrets/MemorySecretItemStore.h"
#include "support/TemporaryHome.h"
#include "update/PrivateUpdateFailure.h"
#include "update/PrivateUpdateSecretStore.h"
#include "update/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace brimlow::testing {
namespace {

using Case = PrivateUpdateFailure::Case;
using Operation = MemorySecretItemStore::Operation;
namespace fs = std::filesystem;

const std::string group = "ABCDE12345.net.quillonworks.brimlow.mac";
const std::string bundle = "net.quillonworks.brimlow.mac";
// 41 bytes long; the size rows pad it to exact lengths.
const std::string validJson = R"({"username":"tester","password":"s3cret"})";
// Mode 0600, the one mode the rows accept.
const fs::perms privateMode = fs::perms::owner_read | fs::perms::owner_write;

// What the file checks and the credentials parser make of a configuration file, table-driven. Each
// row starts from stored credentials, which a failing file must leave exactly as they were.
class ConfigurationFile : public ::testing::Test {
protected:
    ConfigurationFile() {
        // Seeded data that every failing row compares against.
        keychain.put(query(),
                     {"Brimlow private update credentials", R"({"username":"old","password":"kept"})"});
    }

    // The service, account and group the store itself uses, so the seeded item is the one a valid
    // file would overwrite.
    static SecretItemQuery query() { return {PrivateUpdateSecretStore::service, "http-basic-v1", group}; }

    // A fresh store on the shared backend for each call; returns nullopt on success, and any other
    // exception escapes.
    std::optional<Case> configure(const fs::path& path) {
        PrivateUpdateSecretStore store(keychain, group, bundle);
        try {
            configurePrivateUpdates(PrivateUpdates::Configure{path.string()}, store);
        } catch (const PrivateUpdateFailure& failure) {
            return failure.failureCase();
        }
        return std::nullopt;
    }

    TemporaryFolder folder;
    MemorySecretItemStore keychain;
};

TEST_F(ConfigurationFile, BadFilesChangeNothingStored) {
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> make;
        Case failure;
    };
    const fs::path valid = folder.path() / "valid.json";
    writeTextFile(valid, validJson);
    // Returns a maker that writes text at the given mode; text and mode are copied because the
    // maker runs after file returns.
    auto file = [](std::string text, fs::perms mode = privateMode) {
        return [text, mode](const fs::path& path) { writeTextFile(path, text, mode); };
    };
    // Anything not a regular file, missing files included, is unreadable; any mode but 0600 is
    // refused; 0 bytes or more than 8192 is too large; the rest fail parsing. For 8193 bytes, 8152
    // spaces follow the 41-byte JSON.
    const std::vector<Row> rows = {
        {"symbolic link to a valid file", [&](const fs::path& path) { fs::create_symlink(valid, path); },
         Case::fileUnreadable},
        {"named pipe", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }, Case::fileUnreadable},
        {"folder", [](const fs::path& path) { fs::create_directory(path); }, Case::fileUnreadable},
        {"missing", [](const fs::path&) {}, Case::fileUnreadable},
        {"mode 0644", file(validJson, privateMode | fs::perms::group_read | fs::perms::others_read),
         Case::filePermissions},
        {"mode 0400", file(validJson, fs::perms::owner_read), Case::filePermissions},
        {"mode 0640", file(validJson, privateMode | fs::perms::group_read), Case::filePermissions},
        {"mode 04600", file(validJson, privateMode | fs::perms::set_uid), Case::filePermissions},
        {"mode 0700", file(validJson, fs::perms::owner_all), Case::filePermissions},
        {"empty", file(""), Case::inputTooLarge},
        {"8193 bytes", file(validJson + std::string(8193 - validJson.size(), ' ')), Case::inputTooLarge},
        {"invalid JSON", file(R"({"username":"tester","password":)"), Case::invalidCredentials},
        {"extra member", file(R"({"username":"tester","password":"s3cret","host":"x"})"),
         Case::invalidCredentials},
        {"member missing", file(R"({"username":"tester"})"), Case::invalidCredentials},
        {"number for a string", file(R"({"username":"tester","password":1234})"), Case::invalidCredentials},
        {"control character", file(R"({"username":"tester","password":"s3\u0007cret"})"),
         Case::invalidCredentials},
        {"format character", file(R"({"username":"te\u200dster","password":"s3cret"})"),
         Case::invalidCredentials},
        {"colon in the user name", file(R"({"username":"te:ster","password":"s3cret"})"),
         Case::invalidCredentials},
        {"empty password", file(R"({"username":"tester","password":""})"), Case::invalidCredentials},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A distinct path per row, since a symlink, pipe or folder cannot be made over an existing
        // path.
        const fs::path path = folder.path() / ("config-" + std::to_string(++index));
        row.make(path);
        EXPECT_EQ(configure(path), row.failure);
        EXPECT_EQ(keychain.item(query())->data, R"({"username":"old","password":"kept"})");
        // Counts add up over rows, so zero means no row ever wrote.
        EXPECT_EQ(keychain.calls(Operation::update) + keychain.calls(Operation::add), 0);
    }
}

TEST_F(ConfigurationFile, FileOfAnotherUserIsRefused) {
    // Only root can give the file to another owner.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    const fs::path path = folder.path() / "theirs.json";
    writeTextFile(path, validJson);
    // Id 65534 is not root's 0, so the file is no longer owned by the running user.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(configure(path), Case::filePermissions);
    EXPECT_EQ(keychain.item(query())->data, R"({"username":"old","password":"kept"})");
}

TEST_F(ConfigurationFile, ValidFileReplacesTheStoredCredentials) {
    const fs::path path = folder.path() / "credentials.json";
    writeTextFile(path, validJson);
    EXPECT_EQ(configure(path), std::nullopt);
    EXPECT_EQ(PrivateUpdateCredentials::parse(keychain.item(query())->data),
              (PrivateUpdateCredentials{"tester", "s3cret"}));
    // The file is only read.
    EXPECT_EQ(readTextFile(path), validJson);
    // The mode is unchanged too.
    EXPECT_EQ(fs::status(path).permissions(), privateMode);
}

TEST_F(ConfigurationFile, AFileOfExactly8192BytesIsReadWhole) {
    const fs::path path = folder.path() / "large.json";
    // 41 bytes of JSON and 8151 newlines make exactly 8192, the largest size accepted; the
    // trailing whitespace still parses.
    const std::string padded = validJson + std::string(8192 - validJson.size(), '\n');
    writeTextFile(path, padded);
    // The whole file comes back, with nothing cut off at the limit.
    EXPECT_EQ(PrivateUpdates::readConfigurationFile(path.string()), padded);
    EXPECT_EQ(configure(path), std::nullopt);
}

TEST_F(ConfigurationFile, StoreIsReachedOnlyAfterTheFileWasReadAndParsed) {
    const fs::path path = folder.path() / "credentials.json";
    writeTextFile(path, validJson);
    PrivateUpdateSecretStore withoutGroup(keychain, std::nullopt, bundle);
    // The file is valid, so this failure comes from the store having no group.
    EXPECT_THROW(configurePrivateUpdates(PrivateUpdates::Configure{path.string()}, withoutGroup),
                 PrivateUpdateFailure);
    const fs::path bad = folder.path() / "bad.json";
    writeTextFile(bad, "{}");
    try {
        configurePrivateUpdates(PrivateUpdates::Configure{bad.string()}, withoutGroup);
        // A bad file must fail on its content, not on the missing group.
        FAIL() << "a bad file must fail";
    } catch (const PrivateUpdateFailure& failure) {
        EXPECT_EQ(failure.failureCase(), Case::invalidCredentials);
    }
}

// Reads what was written into a temporary stream.
std::string contents(std::FILE* stream) {
    // Flushing first puts buffered writes into the file before it is read back from the start.
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

TEST(PrivateUpdateCommand, ReportsOnOneStreamWithTheExitStatus) {
    MemorySecretItemStore keychain;
    PrivateUpdateSecretStore store(keychain, group, bundle);
    struct Streams {
        // Each block gets fresh temporary streams, closed when the block ends.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ~Streams() {
            std::fclose(out);
            std::fclose(err);
        }
    };
    {
        Streams streams;
        // Success returns 0, writes the message to out and nothing to err.
        EXPECT_EQ(runPrivateUpdateCommand(PrivateUpdates::Clear{}, store, streams.out, streams.err), 0);
        EXPECT_EQ(contents(streams.out),
                  "Private update configuration updated. Restart the app to apply it.\n");
        EXPECT_EQ(contents(streams.err), "");
    }
    {
        Streams streams;
        // A failing remove gives 2 and a generic keychain message on err only.
        keychain.failNext(Operation::remove, SecretStatus::interactionNotAllowed);
        EXPECT_EQ(runPrivateUpdateCommand(PrivateUpdates::Clear{}, store, streams.out, streams.err), 2);
        EXPECT_EQ(contents(streams.out), "");
        EXPECT_EQ(contents(streams.err), "Private update Keychain access failed.\n");
    }
    {
        Streams streams;
        // An exception that is not a PrivateUpdateFailure still gives 2 and a generic message.
        EXPECT_EQ(reportPrivateUpdateFailure(std::make_exception_ptr(std::runtime_error("x")), streams.err),
                  2);
        EXPECT_EQ(contents(streams.err), "Private update configuration failed.\n");
    }
}

} // namespace
} // namespace brimlow::testing
