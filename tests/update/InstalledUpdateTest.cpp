// Self-update of an installed copy, with nothing faked: release 1.0.0 (build 1) as cmake installs it,
// release 1.0.1 (build 2) as scripts/make-release makes it (see make-test-releases.sh), served by the
// local HTTPS update server (in a feed that also lists that build for another architecture), run on
// the session bus and Secret Service the test runs in. The installed copy reaches the server through
// https_proxy and trusts its authority through SSL_CERT_FILE, as any installed copy would; its first
// scheduled check comes a minute after it starts.
#include "connectors/ClaudeCodeSetupCommand.h"
#include "platform/FileDescriptor.h"
#include "platform/InstallFolder.h"
#include "support/DisplayStandIns.h"
#include "support/PrivateJournal.h"
#include "support/QtEventLoop.h"
#include "support/TemporaryHome.h"
#include "support/VirtualScreen.h"
#include "update/LocalUpdateServer.h"
#include "update/LockHeldElsewhere.h"
#include "update/TestFiles.h"
#include "update/UpdateTexts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcess>
#include <QRegularExpression>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path releases = BRIMLOW_TEST_RELEASES;
// The session-bus name the running instance holds.
const QString busName = QStringLiteral("net.quillonworks.brimlow");
// The first scheduled check comes a minute after the start; downloading, checking, installing and
// starting again take seconds more.
constexpr int updateWaitMs = 150'000;
// What Claude Code gives its status-line command, with `used` percent of the five hours used.
std::string statusInput(int used) {
    return R"({"session_id": "s", "rate_limits": {"five_hour": {"used_percentage": )" + std::to_string(used) +
           R"(, "resets_at": 4102444800}}})";
}

std::string releaseFileName() {
    for (const auto& entry : fs::directory_iterator(releases / "dist")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Brimlow-") && name.ends_with(".tar.gz")) {
            return name;
        }
    }
    throw std::runtime_error("no release in " + (releases / "dist").string());
}

// The architecture word of the release's name, "Brimlow-1.0.1-2-linux-<architecture>.tar.gz".
std::string releaseArchitecture() {
    const std::string name = releaseFileName();
    const std::size_t start = name.rfind("-linux-") + 7;
    return name.substr(start, name.size() - start - 7);
}

// The release marker of a release that make-release built here.
std::string markerOf(const std::string& version, const std::string& build) {
    return R"({"version": ")" + version + R"(", "build": ")" + build + R"(", "architecture": ")" +
           releaseArchitecture() + "\"}\n";
}

QByteArray readBytes(const fs::path& path) {
    return QByteArray::fromStdString(readTextFile(path));
}

// The processes whose executable lies inside `folder`, replaced or not.
std::set<pid_t> processesRunningFrom(const fs::path& folder) {
    std::set<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code error;
        const std::string executable = fs::read_symlink(entry.path() / "exe", error).string();
        if (!error && executable.starts_with(folder.string() + "/")) {
            found.insert(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

std::set<pid_t> watchersRunningFrom(const fs::path& folder) {
    std::set<pid_t> found;
    for (const pid_t pid : processesRunningFrom(folder)) {
        const std::string arguments = readTextFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (arguments.find(std::string("\0--update-trial\0", 16)) != std::string::npos) {
            found.insert(pid);
        }
    }
    return found;
}

class InstalledUpdate : public ::testing::Test {
protected:
    InstalledUpdate() {
        qtApplication();
        fs::create_directories(folder.parent_path());
        fs::copy(releases / "installed" / "brimlow", folder,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        for (const fs::path& made : {home / ".config" / "brimlow", home / ".claude",
                                     home / ".brimlow" / "limits", runtime, temporary}) {
            fs::create_directories(made);
        }
        fs::permissions(runtime, fs::perms::owner_all);
        writeTextFile(home / ".config" / "brimlow" / "defaults.json", settingsWritten);
        // Claude Code connected to the installed executable, as connecting leaves it.
        const nlohmann::json settings = {
            {"statusLine",
             {{"type", "command"},
              {"command", ClaudeCodeSetup::statuslineCommand((folder / "brimlow").string(), std::nullopt)}}}};
        writeTextFile(home / ".claude" / "settings.json", settings.dump(2));
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << log();
        }
    }

    ~InstalledUpdate() override {
        // Whatever runs from the test's folders ends with the test, the updated version included.
        for (int round = 0; round < 50; ++round) {
            const std::set<pid_t> running = processesRunningFrom(root.path());
            if (running.empty()) {
                break;
            }
            for (const pid_t pid : running) {
                ::kill(pid, round < 30 ? SIGTERM : SIGKILL);
            }
            std::this_thread::sleep_for(100ms);
        }
        if (installed.state() != QProcess::NotRunning) {
            installed.kill();
        }
        installed.waitForFinished(5000);
    }

    // Offers `artifact` as the feed item `item` (make-release's <item>) says.
    void offer(const QByteArray& artifact, const std::string& item) {
        server.serve("updates.test", "/brimlow/releases/" + releaseFileName(), artifact);
        server.serve("updates.test", "/brimlow/linux/feed.xml",
                     QByteArray::fromStdString(
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                         "xmlns:brimlow=\"urn:net.quillonworks.brimlow:update-feed:1\">\n<channel>"
                         "<title>Brimlow</title>\n" +
                         item + "</channel></rss>\n"));
    }

    // Offers the made release's variant of make-test-releases.sh, signed as it is.
    void offerVariant(const std::string& variant) {
        const fs::path path = releases / variant / releaseFileName();
        const QByteArray artifact = readBytes(path);
        offer(artifact, QString::fromStdString(madeReleaseItem())
                            .replace(QRegularExpression(QStringLiteral("length=\"[0-9]+\"")),
                                     QStringLiteral("length=\"%1\"").arg(artifact.size()))
                            .replace(QRegularExpression(QStringLiteral("brimlow:edSignature=\"[^\"]*\"")),
                                     QStringLiteral("brimlow:edSignature=\"%1\"")
                                         .arg(QString::fromStdString(readTextFile(path.string() + ".sig"))))
                            .toStdString());
    }

    static std::string madeReleaseItem() {
        return readTextFile(releases / "dist" / (releaseFileName() + ".item.xml"));
    }

    // The made item as it would be for the same build on another architecture, whose artifact is
    // not served.
    static std::string itemForAnotherArchitecture() {
        const std::string ours = releaseArchitecture();
        const std::string other = ours == "aarch64" ? "x86_64" : "aarch64";
        return QString::fromStdString(madeReleaseItem())
            .replace(QString::fromStdString("-linux-" + ours + ".tar.gz"),
                     QString::fromStdString("-linux-" + other + ".tar.gz"))
            .replace(QString::fromStdString(">" + ours + "</brimlow:architecture>"),
                     QString::fromStdString(">" + other + "</brimlow:architecture>"))
            .toStdString();
    }

    // Starts the installed copy as the desktop would, and waits until it holds the session's name.
    void startInstalled() {
        startAtLogin();
        ASSERT_TRUE(runEventLoopUntil([&] { return owner() == installed.processId(); }, 30000)) << log();
    }

    // Starts the installed copy as the desktop would at login.
    void startAtLogin() { startAtLogin(loginEnvironment()); }

    // Starts the installed copy with `environment`.
    void startAtLogin(const QProcessEnvironment& environment) {
        installed.setProcessEnvironment(environment);
        installed.setWorkingDirectory(QString::fromStdString(home.string()));
        // The version it starts writes here too.
        installed.setStandardOutputFile(QString::fromStdString((root.path() / "app.log").string()),
                                        QIODevice::Append);
        installed.setStandardErrorFile(QString::fromStdString((root.path() / "app.log").string()),
                                       QIODevice::Append);
        installed.start(QString::fromStdString((folder / "brimlow").string()), {});
        ASSERT_TRUE(installed.waitForStarted(10000));
    }

    // What the desktop gives the installed copy at login: the test's home, runtime folder, update server
    // and journal, and windows drawn offscreen.
    QProcessEnvironment loginEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"BRIMLOW_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
              "http_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        // No copy installed on the machine is ever a fallback for connecting Claude Code.
        environment.insert(QString::fromLatin1(ClaudeCodeSetup::installedCopiesVariable), QString());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary.string()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("https_proxy"), QString::fromStdString(server.proxyAddress()));
        environment.insert(QStringLiteral("SSL_CERT_FILE"), QString::fromStdString(server.authorityPath()));
        // Its log, and that of what it starts, goes to the test's journal on any machine.
        environment.insert(QStringLiteral("BRIMLOW_JOURNAL_SOCKET"), QString::fromStdString(journal.path()));
        return environment;
    }

    // Unpacks release 1.0.1, or a variant of it (see make-test-releases.sh), into `at` beside the
    // installed copy.
    void unpackBeside(const std::string& variant, const fs::path& at) {
        fs::create_directories(at);
        const std::string unpack = "tar --extract --gzip --file '" +
                                   (releases / variant / releaseFileName()).string() + "' --directory '" +
                                   at.string() + "'";
        ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;
    }

    // Swaps release 1.0.1, or a variant of it, in on trial, as an update does before it starts the
    // trial's watcher.
    void putOnTrial(const std::string& variant) {
        const fs::path staged = folder.parent_path() / ".brimlow-update-test";
        unpackBeside(variant, staged);
        InstallFolder(folder.string()).install(staged.string(), 2);
        ASSERT_EQ(marker(), markerOf("1.0.1", "2"));
    }

    // Keeps release 1.0.1, or a variant of it, as the release that waits for the next start.
    void keepForTheNextStart(const std::string& variant) {
        unpackBeside(variant, folder.parent_path() / ".brimlow.pending");
    }

    // What the desktop gives the installed copy at login on the X display `display`, with Qt's own
    // choice of platform.
    QProcessEnvironment onDisplay(const std::string& display) const {
        QProcessEnvironment environment = loginEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        return environment;
    }

    // Starts the installed copy again, as a second launch in the session, and gives its exit code, or -1
    // where it has not ended within `milliseconds`.
    int launchAgain(int milliseconds) {
        QProcess second;
        second.setProcessEnvironment(installed.processEnvironment());
        second.setWorkingDirectory(QString::fromStdString(home.string()));
        second.start(QString::fromStdString((folder / "brimlow").string()), {});
        if (!second.waitForFinished(milliseconds)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    // Waits for release 1.0.1 at the path to have ended its trial: the folder it replaced gone, nobody
    // watching, nothing refused, and the confirmation in the log.
    void expectTheTrialEndedWithNothingRefused() {
        const InstallFolder place(folder.string());
        EXPECT_TRUE(runEventLoopUntil(
            [&] { return !place.isOnTrial() && !fs::exists(place.previous()) && !place.isWatched(); }, 60000))
            << log();
        EXPECT_EQ(marker(), markerOf("1.0.1", "2"));
        EXPECT_TRUE(place.refusedBuilds().empty());
        EXPECT_TRUE(journal.waitForMessage(UpdateTexts::confirmed, 10s)) << log();
    }

    // The next start, on the working X display `display`: release 1.0.1 runs and ends its trial.
    void expectTheNextStartOnDisplayToEndTheTrial(const std::string& display) {
        startAtLogin(onDisplay(display));
        EXPECT_TRUE(runEventLoopUntil([&] { return owner() != 0; }, 60000)) << log();
        expectTheTrialEndedWithNothingRefused();
    }

    // The process that holds the session's name, or 0.
    static qint64 owner() {
        const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(busName);
        return pid.isValid() ? pid.value() : 0;
    }

    std::string log() const {
        return "the app's log:\n" + readTextFile(root.path() / "app.log") + "its journal:\n" +
               journal.messages();
    }

    std::string marker() const { return readTextFile(folder / "brimlow.release"); }

    // The names in the installed folder's parent.
    std::set<std::string> entriesBeside() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.parent_path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Whether anything of an update is in the works or left over: a download, a staged folder, the
    // replaced folder.
    bool nothingInTheWorks() const {
        return fs::is_empty(temporary) && entriesBeside() == std::set<std::string>{"brimlow"};
    }

    // Runs the status-line command of Claude Code's settings as Claude Code does, once it checked
    // that the command still names the installed executable.
    std::pair<int, std::string> runStatusLine(int used) const {
        const auto settings = nlohmann::json::parse(readTextFile(home / ".claude" / "settings.json"));
        const std::string command = settings["statusLine"]["command"].get<std::string>();
        EXPECT_EQ(ClaudeCodeSetup::parseStatuslineCommand(command), (folder / "brimlow").string());
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("BRIMLOW_HOME"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
        shell.write(QByteArray::fromStdString(statusInput(used)));
        shell.closeWriteChannel();
        if (!shell.waitForFinished(20000)) {
            shell.kill();
            shell.waitForFinished();
            return {-1, ""};
        }
        return {shell.exitCode(), shell.readAllStandardOutput().toStdString()};
    }

    // Waits for a refused release: the artifact was fetched, then nothing of it is left.
    void expectRefusedAndStillRunning(const std::string& why) {
        const qint64 old = installed.processId();
        waitForTheCheck();
        const std::string artifactPath = "/brimlow/releases/" + releaseFileName();
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                const auto requests = server.requests();
                return std::any_of(requests.begin(), requests.end(),
                                   [&](const auto& request) { return request.path == artifactPath; });
            },
            updateWaitMs))
            << why << "\n"
            << log();
        ASSERT_TRUE(runEventLoopUntil([&] { return nothingInTheWorks(); }, 30000)) << log();
        EXPECT_EQ(installed.state(), QProcess::Running) << log();
        EXPECT_EQ(owner(), old);
        EXPECT_EQ(marker(), markerOf("1.0.0", "1"));
        EXPECT_EQ(processesRunningFrom(root.path()), std::set<pid_t>{static_cast<pid_t>(old)});
        EXPECT_TRUE(settingsUntouched()) << readTextFile(home / ".config" / "brimlow" / "defaults.json");
        EXPECT_EQ(runStatusLine(30).first, 0);
    }

    // Waits for the first scheduled check to ask for the feed, and keeps the settings as they are then.
    void waitForTheCheck() {
        ASSERT_TRUE(runEventLoopUntil([&] { return !server.requests().empty(); }, updateWaitMs)) << log();
        settingsBefore = readTextFile(home / ".config" / "brimlow" / "defaults.json");
    }

    // Whether every setting there was when the check began (or settingsBefore was read) is as it was.
    bool settingsUntouched() const {
        const nlohmann::json now =
            nlohmann::json::parse(readTextFile(home / ".config" / "brimlow" / "defaults.json"));
        const nlohmann::json before = nlohmann::json::parse(settingsBefore);
        for (const auto& [key, value] : before.items()) {
            if (!now.contains(key) || now[key] != value) {
                return false;
            }
        }
        return true;
    }

    // The inodes of the file at `path` that the process has mapped.
    static std::set<ino_t> mappedInodes(pid_t pid, const fs::path& path) {
        std::set<ino_t> inodes;
        std::istringstream maps(readTextFile("/proc/" + std::to_string(pid) + "/maps"));
        std::string line;
        while (std::getline(maps, line)) {
            std::istringstream fields(line);
            std::string range, permissions, offset, device, mapped;
            ino_t inode = 0;
            fields >> range >> permissions >> offset >> device >> inode >> std::ws;
            std::getline(fields, mapped);
            if (mapped == path.string()) {
                inodes.insert(inode);
            }
        }
        return inodes;
    }

    // Waits for release 1.0.0 to be back, running from the same path in place of `old`, with nothing of
    // the refused release left but its build in the refused builds, the user's files as they were and
    // the rollback in the log.
    void expectThePreviousReleaseBack(qint64 old, const std::map<std::string, std::string>& limitsBefore) {
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                const qint64 now = owner();
                return now != 0 && now != old;
            },
            90000))
            << log();
        const auto restarted = static_cast<pid_t>(owner());
        EXPECT_TRUE(runEventLoopUntil(
            [&] { return processesRunningFrom(root.path()) == std::set<pid_t>{restarted}; }, 30000))
            << log();

        // It is 1.0.0, running from the same path with its own library.
        EXPECT_EQ(marker(), markerOf("1.0.0", "1"));
        const fs::path process = "/proc/" + std::to_string(restarted);
        EXPECT_EQ(fs::read_symlink(process / "exe"), folder / "brimlow");
        struct stat library {};
        ASSERT_EQ(::stat((folder / "lib" / "libbrimlow_gui.so").c_str(), &library), 0);
        EXPECT_EQ(mappedInodes(restarted, folder / "lib" / "libbrimlow_gui.so"),
                  std::set<ino_t>{library.st_ino});

        // The broken release is gone and its build is remembered, so it is not installed again.
        // A start tries beside the folder whether its file system swaps two names in one step, with
        // folders of its own that it removes at once; what stays is waited for.
        const std::set<std::string> settled{"brimlow", ".brimlow.refused-builds"};
        EXPECT_TRUE(runEventLoopUntil([&] { return entriesBeside() == settled; }, 10000))
            << ::testing::PrintToString(entriesBeside());
        EXPECT_EQ(readTextFile(folder.parent_path() / ".brimlow.refused-builds"), "2\n");
        EXPECT_TRUE(fs::is_empty(temporary));
        EXPECT_TRUE(settingsUntouched()) << readTextFile(home / ".config" / "brimlow" / "defaults.json");
        EXPECT_EQ(limitsFiles(), limitsBefore);
        EXPECT_TRUE(journal.waitForMessage("이전 버전으로 되돌렸어요", 10s)) << log();
        EXPECT_EQ(runStatusLine(30).first, 0);
    }

    // Every limits file with its content.
    std::map<std::string, std::string> limitsFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(home / ".brimlow" / "limits")) {
            files[entry.path().filename().string()] = readTextFile(entry.path());
        }
        return files;
    }

    TemporaryFolder root;
    fs::path folder = root.path() / "opt" / "brimlow";
    fs::path home = root.path() / "home";
    fs::path runtime = root.path() / "runtime";
    fs::path temporary = root.path() / "tmp";
    LocalUpdateServer server{LocalUpdateServer::Trust::nowhere};
    PrivateJournal journal;
    QProcess installed;
    std::string settingsBefore;
    const std::string settingsWritten =
        R"({"setupDone": true, "updateAutomaticChecks": true, "updateAutomaticDownloads": true})";
};

TEST_F(InstalledUpdate, TheInstalledCopyUpdatesItselfAndRunsTheNewReleaseFromTheSamePath) {
    // The feed offers the same build for another architecture first, as one feed for both would.
    offer(readBytes(releases / "dist" / releaseFileName()), itemForAnotherArchitecture() + madeReleaseItem());
    ASSERT_EQ(marker(), markerOf("1.0.0", "1"));
    // Claude Code ran the old release's command before: the account's limits are on file.
    ASSERT_EQ(runStatusLine(20).first, 0);
    const auto limitsBefore = limitsFiles();
    ASSERT_FALSE(limitsBefore.empty());
    startInstalled();
    const qint64 old = installed.processId();

    // The old version quits once it started the new one, which then takes the name.
    waitForTheCheck();
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const qint64 now = owner();
            return now != 0 && now != old;
        },
        updateWaitMs));
    ASSERT_TRUE(runEventLoopUntil([&] { return installed.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(installed.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(installed.exitCode(), 0) << log();
    const auto updated = static_cast<pid_t>(owner());
    // The old release's watcher ends once the new one has run a few seconds.
    EXPECT_TRUE(runEventLoopUntil(
        [&] { return processesRunningFrom(root.path()) == std::set<pid_t>{updated}; }, 30000));

    // The new process runs the new release's files, this architecture's, from the same path.
    EXPECT_EQ(marker(), markerOf("1.0.1", "2"));
    const fs::path process = "/proc/" + std::to_string(updated);
    EXPECT_EQ(fs::read_symlink(process / "exe"), folder / "brimlow");
    struct stat library {};
    ASSERT_EQ(::stat((folder / "lib" / "libbrimlow_gui.so").c_str(), &library), 0);
    EXPECT_EQ(mappedInodes(updated, folder / "lib" / "libbrimlow_gui.so"), std::set<ino_t>{library.st_ino});

    // The replaced folder goes once the new version runs; nothing else is left beside it.
    EXPECT_TRUE(runEventLoopUntil([&] { return nothingInTheWorks(); }, 30000)) << log();
    EXPECT_TRUE(settingsUntouched()) << readTextFile(home / ".config" / "brimlow" / "defaults.json");
    EXPECT_EQ(limitsFiles(), limitsBefore);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/brimlow/releases/" + releaseFileName());

    // Claude Code's command still runs, now the new release, and records what it is given.
    const auto [status, output] = runStatusLine(30);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(output.empty());
    EXPECT_NE(limitsFiles(), limitsBefore);
}

TEST_F(InstalledUpdate, AReleaseWhoseSignatureDoesNotVerifyLeavesTheInstalledCopyRunning) {
    QByteArray tampered = readBytes(releases / "dist" / releaseFileName());
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
    offer(tampered, madeReleaseItem());
    startInstalled();
    expectRefusedAndStillRunning("the tampered release was not fetched");
}

TEST_F(InstalledUpdate, AReleaseWithoutItsMarkerLeavesTheInstalledCopyRunning) {
    offerVariant("unmarked");
    startInstalled();
    expectRefusedAndStillRunning("the unmarked release was not fetched");
}

TEST_F(InstalledUpdate, AReleaseThatCannotStartGivesWayToTheInstalledOneAtTheSamePath) {
    // Signed and complete, but its executable cannot load its application library.
    offerVariant("broken");
    ASSERT_EQ(runStatusLine(20).first, 0);
    const auto limitsBefore = limitsFiles();
    startInstalled();
    const qint64 old = installed.processId();

    // The old version quits once it started its watcher; the new one exits at once; the watcher puts the
    // old folder back and starts it, and that takes the name.
    waitForTheCheck();
    ASSERT_TRUE(runEventLoopUntil([&] { return installed.state() == QProcess::NotRunning; }, updateWaitMs))
        << log();
    EXPECT_EQ(installed.exitCode(), 0) << log();
    expectThePreviousReleaseBack(old, limitsBefore);
    EXPECT_NE(log().find("cannot load the application library"), std::string::npos) << log();
}

// A release that loads and then aborts in its start, whose watcher is killed as soon as it exists (at
// logout, or by the OOM killer): the next login's start watches it again from the release it replaced,
// and that comes back.
TEST_F(InstalledUpdate, AReleaseThatAbortsWithNobodyWatchingIsRolledBackByTheNextStart) {
    offerVariant("aborting");
    ASSERT_EQ(runStatusLine(20).first, 0);
    const auto limitsBefore = limitsFiles();
    startInstalled();
    const qint64 old = installed.processId();
    waitForTheCheck();
    std::set<pid_t> killed;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            for (const pid_t watcher : watchersRunningFrom(root.path())) {
                ::kill(watcher, SIGKILL);
                killed.insert(watcher);
            }
            return !killed.empty();
        },
        updateWaitMs))
        << log();
    ASSERT_TRUE(runEventLoopUntil([&] { return installed.state() == QProcess::NotRunning; }, 30000)) << log();
    EXPECT_EQ(installed.exitCode(), 0) << log();
    // Whatever the killed watcher started has aborted by now; nothing runs, and the trial is still open.
    ASSERT_TRUE(runEventLoopUntil([&] { return processesRunningFrom(root.path()).empty(); }, 30000)) << log();
    EXPECT_EQ(owner(), 0);
    EXPECT_EQ(marker(), markerOf("1.0.1", "2"));
    EXPECT_TRUE(fs::exists(folder.parent_path() / ".brimlow.trial"));

    // The next login starts the installed copy: the release it replaced watches it abort and comes back.
    startAtLogin();
    expectThePreviousReleaseBack(old, limitsBefore);
}

// A journal line of the watcher's about build 2.
std::string aboutBuild2(const char* text) {
    std::string line = text;
    line.replace(line.find("%1"), 2, "2");
    return line;
}

// Where the toolkit cannot open a display, neither release could show a window, however the watcher's own
// check of the display answers there: the new release says so with its exit status, and its start counts
// against it in none of these places. The trial stays open with nothing refused, and the next start on
// a working display runs the new release and ends its trial.
TEST_F(InstalledUpdate, AStartWhereTheToolkitCannotOpenADisplayLeavesTheTrialToALaterStart) {
    putOnTrial("dist");
    const InstallFolder place(folder.string());
    const VirtualScreen screen;
    // The runtime folder of a machine that runs the user's Wayland desktop, as a shell over ssh finds it.
    const fs::path desktopRuntime = root.path() / "desktop-runtime";
    fs::create_directories(desktopRuntime);
    fs::permissions(desktopRuntime, fs::perms::owner_all);
    const UnixSocket compositor((desktopRuntime / "wayland-0").string(), true);
    // Another program on an X display's TCP port, where no X server runs.
    const OtherServiceOnDisplayPort otherProgram;
    // A display named with a host, where nothing listens.
    const std::string noServer = [] {
        const TcpOnlyDisplay taken;
        return "localhost" + taken.name();
    }();
    struct Row {
        const char* where;
        std::map<QString, QString> variables;
    };
    const std::vector<Row> rows = {
        {"no display named, a compositor at its default name in the runtime folder",
         {{"XDG_RUNTIME_DIR", QString::fromStdString(desktopRuntime.string())}}},
        {"an X display with no server, whose TCP port another program listens on",
         {{"DISPLAY", QString::fromStdString(otherProgram.name())}}},
        {"an X display named with a host, where no server runs",
         {{"DISPLAY", QString::fromStdString(noServer)}}},
        {"Qt's Wayland platform beside a working X display, with no compositor",
         {{"DISPLAY", QString::fromStdString(screen.name())}, {"QT_QPA_PLATFORM", "wayland"}}},
    };
    QProcessEnvironment withoutDisplay = loginEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        withoutDisplay.remove(QString::fromLatin1(name));
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        PrivateJournal rowJournal;
        QProcessEnvironment environment = withoutDisplay;
        environment.insert(QStringLiteral("BRIMLOW_JOURNAL_SOCKET"),
                           QString::fromStdString(rowJournal.path()));
        for (const auto& [name, value] : row.variables) {
            environment.insert(name, value);
        }
        const std::size_t logged = readTextFile(root.path() / "app.log").size();
        startAtLogin(environment);
        // The start hands over to a watcher from the release the new one replaced, which judges it.
        ASSERT_TRUE(installed.waitForFinished(30000));
        EXPECT_EQ(installed.exitCode(), 0) << log();
        EXPECT_TRUE(rowJournal.waitForMessage(aboutBuild2(UpdateTexts::trialWaitsForDisplay), 30s))
            << rowJournal.messages() << log();
        EXPECT_TRUE(runEventLoopUntil([&] { return !place.isWatched(); }, 30000));
        EXPECT_EQ(rowJournal.messages().find("되돌렸어요"), std::string::npos) << rowJournal.messages();
        EXPECT_EQ(place.trialBuild(), 2u);
        EXPECT_EQ(marker(), markerOf("1.0.1", "2"));
        EXPECT_EQ(readTextFile(fs::path(place.previous()) / "brimlow.release"), markerOf("1.0.0", "1"));
        EXPECT_TRUE(place.refusedBuilds().empty());
        // The new release printed the toolkit's own reason.
        EXPECT_NE(
            readTextFile(root.path() / "app.log").find("no Qt platform plugin could be initialized", logged),
            std::string::npos)
            << log();
    }

    expectTheNextStartOnDisplayToEndTheTrial(screen.name());
}

// A release whose application library aborts before it opens any window has failed on its own where the
// release that ran before opens the display: it is rolled back.
TEST_F(InstalledUpdate, AReleaseThatAbortsBeforeOpeningAWindowIsStillRolledBack) {
    putOnTrial("aborting");
    const VirtualScreen screen;
    startAtLogin(onDisplay(screen.name()));
    EXPECT_TRUE(journal.waitForMessage(aboutBuild2(UpdateTexts::rolledBack), 60s)) << log();
    const InstallFolder place(folder.string());
    EXPECT_TRUE(
        runEventLoopUntil([&] { return !place.isWatched() && !fs::exists(place.previous()); }, 30000));
    EXPECT_EQ(marker(), markerOf("1.0.0", "1"));
    EXPECT_FALSE(place.isOnTrial());
    EXPECT_EQ(readTextFile(folder.parent_path() / ".brimlow.refused-builds"), "2\n");
}

// A release packed without its platform plugins (a qt.conf beside its executable points them at an empty
// folder) finds no platform to draw on, and says so with the toolkit's own status. On a working display,
// where the release that ran before opens one, that failure is its own: it is rolled back and refused, and
// the release before runs again from the same path.
TEST_F(InstalledUpdate, AReleaseWithoutItsPlatformPluginsIsRolledBackOnAWorkingDisplay) {
    keepForTheNextStart("pluginless");
    ASSERT_EQ(runStatusLine(20).first, 0);
    const auto limitsBefore = limitsFiles();
    settingsBefore = readTextFile(home / ".config" / "brimlow" / "defaults.json");
    const VirtualScreen screen;
    startAtLogin(onDisplay(screen.name()));
    // The start installs the waiting release and hands over to it; it fails to open the display.
    ASSERT_TRUE(installed.waitForFinished(30000)) << log();
    EXPECT_EQ(installed.exitCode(), 0) << log();
    expectThePreviousReleaseBack(installed.processId(), limitsBefore);
    EXPECT_NE(log().find("Could not find the Qt platform plugin"), std::string::npos) << log();
}

// Qt's Wayland platform beside a working X display, where the compositor's socket takes each connection
// and closes it: the toolkit ends the new release itself (a broken connection, not a fatal message), and
// the release that ran before cannot open that platform either, so nothing is refused and the trial waits.
// The next start on the working display runs the new release, which ends its trial.
TEST_F(InstalledUpdate, AStartWhereNeitherReleaseOpensTheCompositorLeavesTheTrialOpen) {
    putOnTrial("dist");
    const InstallFolder place(folder.string());
    const VirtualScreen screen;
    {
        const ClosingSocket compositor((runtime / "wayland-0").string());
        QProcessEnvironment environment = onDisplay(screen.name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        startAtLogin(environment);
        ASSERT_TRUE(installed.waitForFinished(30000));
        EXPECT_EQ(installed.exitCode(), 0) << log();
        EXPECT_TRUE(journal.waitForMessage(aboutBuild2(UpdateTexts::trialWaitsForDisplay), 60s)) << log();
        EXPECT_TRUE(runEventLoopUntil([&] { return !place.isWatched(); }, 30000));
    }
    EXPECT_EQ(journal.messages().find("되돌렸어요"), std::string::npos) << journal.messages();
    EXPECT_EQ(place.trialBuild(), 2u);
    EXPECT_EQ(marker(), markerOf("1.0.1", "2"));
    EXPECT_TRUE(place.refusedBuilds().empty());
    expectTheNextStartOnDisplayToEndTheTrial(screen.name());
}

// A trial left open (its watcher killed, the session ended) while another process holds the update lock:
// a start in a working session waits for nothing; the release on trial answers on the bus within seconds,
// and a second launch hands over to it. Once the lock is free, its trial ends with nothing refused.
TEST_F(InstalledUpdate, AStartWithATrialOpenWhileAnotherProcessHoldsTheLockAnswersAndEndsItLater) {
    putOnTrial("dist");
    const InstallFolder place(folder.string());
    std::optional<LockHeldElsewhere> held(std::in_place, place, 120s);
    ASSERT_TRUE(held->took());
    startAtLogin();
    EXPECT_TRUE(runEventLoopUntil([&] { return owner() != 0; }, 15000)) << log();
    EXPECT_EQ(launchAgain(10000), 0) << log();
    const qint64 running = owner();
    EXPECT_EQ(place.trialBuild(), 2u);

    held.reset();
    expectTheTrialEndedWithNothingRefused();
    EXPECT_EQ(owner(), running);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(running) + "/exe"), folder / "brimlow");
}

// Another process takes the update lock right after the swap (a slow disk's sync in another session's
// update) and holds it for longer than the trial's bound: the new release runs and says so, which is all
// its trial asks; it is never refused for a step that could not get the lock, and its trial ends once the
// lock is free.
TEST_F(InstalledUpdate, TheLockTakenRightAfterTheSwapForLongerThanTheBoundRefusesNothing) {
    keepForTheNextStart("dist");
    const InstallFolder place(folder.string());
    LockTakenOnceThere taken(place, place.trial(), 60s);
    startAtLogin();
    const qint64 first = installed.processId();
    ASSERT_TRUE(taken.took(30s)) << log();
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            const qint64 now = owner();
            return now != 0 && now != first;
        },
        30000))
        << log();
    const qint64 updated = owner();
    // Past the bound, with the lock still taken.
    EXPECT_TRUE(runEventLoopUntil([&] { return taken.letGo(); }, 90000));
    expectTheTrialEndedWithNothingRefused();
    EXPECT_EQ(owner(), updated);
    EXPECT_EQ(journal.messages().find("되돌렸어요"), std::string::npos) << journal.messages();
}

// Another process holds the update lock (another session's update, or a step of one that a slow disk
// holds up) as the installed copy starts with a release waiting for that start: the start waits for
// neither, answers on the bus at once so that a second launch hands over to it, and leaves the waiting
// release for a later start.
TEST_F(InstalledUpdate, AStartWhileAnotherProcessHoldsTheUpdateLockAnswersAndKeepsTheWaitingRelease) {
    keepForTheNextStart("dist");
    const fs::path pending = folder.parent_path() / ".brimlow.pending";
    FileDescriptor held(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    startInstalled();

    EXPECT_EQ(launchAgain(60000), 0) << log();
    EXPECT_EQ(installed.state(), QProcess::Running) << log();
    EXPECT_EQ(owner(), installed.processId());
    EXPECT_EQ(marker(), markerOf("1.0.0", "1"));
    EXPECT_EQ(readTextFile(pending / "brimlow.release"), markerOf("1.0.1", "2"));
}

} // namespace
} // namespace brimlow::testing
