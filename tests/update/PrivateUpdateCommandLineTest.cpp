// The private-update command line of the real executable, against a throwaway GNOME Keyring (run
// through with-secret-service.sh). The build under test has whatever access group it was configured
// with (none by default); a copy of the executable next to a module built with a test access group
// shows the mode storing into the keyring.
#include "platform/secrets/SecretServiceItemStore.h"
#include "support/TemporaryInstallFolder.h"
#include "update/PrivateUpdateSecretStore.h"
#include "update/TestFiles.h"
#include "update/UpdateBuildSettings.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

// The group the copied test build stores under, as the loads through keyring() in the first test
// show.
const std::string testGroup = "ABCDE12345.net.quillonworks.brimlow.mac";
const std::string bundle = "net.quillonworks.brimlow.mac";
// Exact standard output of every successful configure or clear.
const std::string success = "Private update configuration updated. Restart the app to apply it.\n";
// Exact standard error of every malformed option list.
const std::string syntax = "Use --configure-private-updates <0600 JSON file> or --clear-private-updates.\n";

// The defaults, status -1 and empty text, mean the process timed out or did not exit normally.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Standard input is closed so the child never waits on it; a timeout after 30 seconds or a crash
// returns the default Outcome, which fails the status checks instead of hanging.
Outcome run(const fs::path& executable, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromStdString(executable.string()), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// A store on the shared Secret Service connection; another group gives a store that does not see
// this group's item.
PrivateUpdateSecretStore keyring(const std::string& group = testGroup) {
    return PrivateUpdateSecretStore(SecretServiceItemStore::shared(), group, bundle);
}

class PrivateUpdateCommandLine : public ::testing::Test {
protected:
    // Clearing before and after each test keeps items from earlier runs or earlier tests out of
    // the expectations.
    PrivateUpdateCommandLine() {
        // The executable and the test module, side by side as an installed Brimlow.
        fs::copy_file(BRIMLOW_EXECUTABLE, testBuild());
        fs::copy_file(BRIMLOW_TEST_MODULE, folder.path() / fs::path(BRIMLOW_TEST_MODULE).filename());
        keyring().clear();
    }
    ~PrivateUpdateCommandLine() override { keyring().clear(); }

    fs::path testBuild() const { return folder.path() / "brimlow"; }

    // Each call writes a new numbered file, mode 0600 by default, the only mode the command
    // accepts.
    fs::path configuration(const std::string& json,
                           fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
        const fs::path path = folder.path() / ("credentials-" + std::to_string(++files) + ".json");
        writeTextFile(path, json, mode);
        return path;
    }

    TemporaryInstallFolder folder;
    int files = 0;
};

TEST_F(PrivateUpdateCommandLine, ConfigureStoresAndClearRemoves) {
    const fs::path file = configuration(R"({"username":"tester","password":"s3:cret"})");
    const Outcome configured =
        run(testBuild(), {"--configure-private-updates", QString::fromStdString(file.string())});
    EXPECT_EQ(configured.status, 0);
    EXPECT_EQ(configured.out, success);
    EXPECT_EQ(configured.err, "");
    // A colon is allowed in the password.
    EXPECT_EQ(keyring().load(), (PrivateUpdateCredentials{"tester", "s3:cret"}));

    const Outcome replaced =
        run(testBuild(),
            {"--configure-private-updates",
             QString::fromStdString(configuration(R"({"username":"u2","password":"p2"})").string())});
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(keyring().load(), (PrivateUpdateCredentials{"u2", "p2"}));

    // The second clear finds nothing stored and still succeeds with the same message.
    for (int time = 0; time < 2; ++time) {
        const Outcome cleared = run(testBuild(), {"--clear-private-updates"});
        EXPECT_EQ(cleared.status, 0);
        EXPECT_EQ(cleared.out, success);
        EXPECT_EQ(cleared.err, "");
        EXPECT_EQ(keyring().load(), std::nullopt);
    }
}

TEST_F(PrivateUpdateCommandLine, FailuresGoToStandardErrorAndKeepWhatIsStored) {
    // Every failing row below must leave these credentials as they are.
    keyring().save({"old", "kept"});
    struct Row {
        QStringList arguments;
        std::string err;
    };
    // Mode 0640, refused for the group read bit.
    const fs::path loose =
        configuration(R"({"username":"tester","password":"x"})",
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path extra = configuration(R"({"username":"tester","password":"x","more":true})");
    const fs::path link = folder.path() / "link.json";
    // A link to a valid 0600 file is still refused.
    fs::create_symlink(configuration(R"({"username":"tester","password":"x"})"), link);
    // The empty-file message is split into two literals so the hex escape ends before the digit 8.
    // The last four rows pass a missing file argument, a private-update option beside another
    // option in either order, or both private-update options.
    const std::vector<Row> rows = {
        {{"--configure-private-updates", QString::fromStdString(loose.string())},
         "Configuration file must be owned by this user with permissions 0600.\n"},
        {{"--configure-private-updates", QString::fromStdString(extra.string())},
         "Configuration must contain only valid username and password strings.\n"},
        {{"--configure-private-updates", QString::fromStdString(link.string())},
         "Cannot read a regular, non-symlink configuration file.\n"},
        {{"--configure-private-updates", QString::fromStdString(configuration("").string())},
         "Configuration file must contain 1\xe2\x80\x93"
         "8192 bytes.\n"},
        {{"--configure-private-updates"}, syntax},
        {{"--clear-private-updates", "--statusline"}, syntax},
        {{"--statusline", "--clear-private-updates"}, syntax},
        {{"--configure-private-updates", "--clear-private-updates"}, syntax},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const Outcome outcome = run(testBuild(), row.arguments);
        // Every failure exits with 2 and writes nothing to standard output.
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, row.err);
        EXPECT_EQ(keyring().load(), (PrivateUpdateCredentials{"old", "kept"}));
    }
}

TEST_F(PrivateUpdateCommandLine, TheBuildsOwnAccessGroupDecides) {
    // The executable as built, with its own module and the access group it was configured with.
    const auto& group = UpdateBuildSettings::current().privateUpdatesKeychainGroup;
    // This runs the executable as built, not the copy, so its own module and access group decide.
    const Outcome cleared = run(BRIMLOW_EXECUTABLE, {"--clear-private-updates"});
    if (!group) {
        // Without a configured group, clear fails with exit status 2.
        EXPECT_EQ(cleared.status, 2);
        EXPECT_EQ(cleared.out, "");
        EXPECT_EQ(cleared.err, "Private update Keychain group is unavailable.\n");
    } else {
        EXPECT_EQ(cleared.status, 0);
        EXPECT_EQ(cleared.out, success);
    }
    // A bad file is reported before the access group is looked at.
    const Outcome bad = run(BRIMLOW_EXECUTABLE, {"--configure-private-updates",
                                                 QString::fromStdString(configuration("{}").string())});
    // The bad-file result is the same whether or not the build has a group.
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "Configuration must contain only valid username and password strings.\n");
}

TEST_F(PrivateUpdateCommandLine, WithoutItsModuleTheModeFailsPlainly) {
    // Removing only the module beside the copy.
    fs::remove(folder.path() / fs::path(BRIMLOW_TEST_MODULE).filename());
    const Outcome outcome = run(testBuild(), {"--clear-private-updates"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Private update configuration failed.\n");
    // Only the private-update options need the module.
    EXPECT_EQ(run(testBuild(), {"--statusline", "--account"}).status, 0);
}

TEST(PrivateUpdateKeyring, ItemLivesInTheSecretServiceUnderItsGroup) {
    PrivateUpdateSecretStore store = keyring();
    store.save({"tester", "s3cret"});
    // The item sits under the fixed service and account, with testGroup as its access group, and
    // its data parses back to the credentials.
    const SecretItemRead read = SecretServiceItemStore::shared().copyItem(
        {"net.quillonworks.brimlow.mac.private-updates", "http-basic-v1", testGroup});
    EXPECT_EQ(read.status, SecretStatus::success);
    EXPECT_EQ(PrivateUpdateCredentials::parse(read.data), (PrivateUpdateCredentials{"tester", "s3cret"}));
    // Another group's store does not see it.
    EXPECT_EQ(keyring("ZZZZZ99999.net.quillonworks.brimlow.mac").load(), std::nullopt);
    // Saving again replaces the item in place.
    store.save({"tester", "n3w"});
    EXPECT_EQ(store.load(), (PrivateUpdateCredentials{"tester", "n3w"}));
    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
}

} // namespace
} // namespace brimlow::testing
