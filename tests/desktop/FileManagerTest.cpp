/*
 * Checks FileManager::reveal against a file manager on a private bus, and its fallback to the
 * desktop's URL handler. TestFileManager records each ShowFolders or ShowItems call and holds the
 * reply until the test calls answer, so a test can see that reveal returns before the answer
 * arrives. The fixture makes a folder with a non-ASCII name holding one file, and builds each
 * FileManager with a fallback that collects the URLs it was asked to open in `opened`. A success
 * reply must leave `opened` empty. An error reply, a missing service or a missing bus must open
 * the folder, and for a file that is the folder containing it.
 */
#include "desktop/FileManager.h"

#include "support/TemporaryHome.h"
#include "support/TrayBus.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace brimlow {
namespace {

using testing::runEventLoopUntil;

// A file manager of the test's own on org.freedesktop.FileManager1. It records every call and keeps
// the answer back until the test gives it, so the test sees that the caller does not wait.
class TestFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // The object is exported before the well-known name is taken, so a call that arrives through
    // the name already finds the slots.
    explicit TestFileManager(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                            QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    // The name is released before the object, the reverse of construction.
    ~TestFileManager() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    // Answers the call held back: done, or the error a file manager gives when it cannot show it.
    void answer(bool succeed) {
        // A failed ASSERT returns from this void function, so no reply is sent unless a call is
        // actually held.
        ASSERT_TRUE(held_);
        bus_.send(succeed ? held_->createReply()
                          : held_->createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                    QStringLiteral("cannot show the location")));
        // Clearing the held call makes a second answer without a new call fail the assertion.
        held_.reset();
    }

    // Each call as "Method uri".
    QStringList calls;

public slots:
    void ShowFolders(const QStringList& uris, const QString& startupId) {
        take("ShowFolders", uris, startupId);
    }
    void ShowItems(const QStringList& uris, const QString& startupId) { take("ShowItems", uris, startupId); }

private:
    // The startupId is ignored. Several URIs in one call are joined with commas, so each call
    // stays a single entry.
    void take(const char* method, const QStringList& uris, const QString&) {
        calls.append(QString::fromLatin1(method) + u' ' + uris.join(u','));
        // A delayed reply stops Qt from sending an empty reply when the slot returns; the saved
        // message is used later to reply.
        setDelayedReply(true);
        held_ = message();
    }

    QDBusConnection bus_;
    std::optional<QDBusMessage> held_;
};

class FileManagerTest : public ::testing::Test {
protected:
    FileManagerTest() {
        // The folder must exist before the file can be written inside it.
        std::filesystem::create_directories(folder);
        std::ofstream(file) << "{}";
    }

    FileManager fileManager(QDBusConnection connection) {
        // The fallback captures this, so the fixture must outlive every FileManager it makes.
        return FileManager(std::move(connection), [this](const QUrl& url) { opened.push_back(url); });
    }

    // uri is the string form that appears in the recorded calls; url is the QUrl that the fallback
    // receives.
    static QString uri(const std::filesystem::path& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
    }
    static QUrl url(const std::filesystem::path& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }

    testing::TemporaryFolder temporary;
    // The non-ASCII name with a space checks that the URIs carry such names intact.
    const std::filesystem::path folder = std::filesystem::path(temporary.string()) / "설정 폴더";
    const std::filesystem::path file = folder / "auth.json";
    testing::TrayBus bus;
    // What the fallback opened.
    std::vector<QUrl> opened;
};

TEST_F(FileManagerTest, AFileManagerThatAnswersShowsTheFolderOrSelectsTheFileAndNothingElseOpens) {
    TestFileManager service(bus.desktop());
    const FileManager manager = fileManager(bus.app());

    manager.reveal(folder);
    // Each call is awaited before it is answered, because answer needs a held call.
    ASSERT_TRUE(runEventLoopUntil([&] { return service.calls.size() == 1; }));
    service.answer(true);
    manager.reveal(file);
    ASSERT_TRUE(runEventLoopUntil([&] { return service.calls.size() == 2; }));
    service.answer(true);
    // Draining lets any late fallback show up before `opened` is checked.
    testing::drainEventLoop();

    EXPECT_EQ(service.calls, (QStringList{QStringLiteral("ShowFolders ") + uri(folder),
                                          QStringLiteral("ShowItems ") + uri(file)}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileManagerTest, AnErrorAnswerOpensTheFolderWithTheDesktopsHandlerOnceItComes) {
    TestFileManager service(bus.desktop());
    const FileManager manager = fileManager(bus.app());

    manager.reveal(file);
    ASSERT_TRUE(runEventLoopUntil([&] { return service.calls.size() == 1; }));
    // The call is out and unanswered: reveal has returned and nothing has opened yet.
    testing::drainEventLoop();
    EXPECT_TRUE(opened.empty());

    service.answer(false);
    // The fallback runs only once the error reply has arrived, not when reveal returns.
    ASSERT_TRUE(runEventLoopUntil([&] { return !opened.empty(); }));
    // For a file, its folder.
    EXPECT_EQ(opened, std::vector<QUrl>{url(folder)});
}

TEST_F(FileManagerTest, WithoutAFileManagerOrABusTheFolderOpensWithTheDesktopsHandler) {
    // No file manager is registered on this bus, so the call fails and the fallback opens the
    // folder later in the event loop.
    const FileManager onBus = fileManager(bus.app());
    onBus.reveal(folder);
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.back(), url(folder));

    // This connection was never opened. The fallback has already run when reveal returns, so the
    // size is checked without turning the event loop.
    const FileManager noBus = fileManager(QDBusConnection(QStringLiteral("no such connection")));
    noBus.reveal(file);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.back(), url(folder));
}

} // namespace
} // namespace brimlow

#include "FileManagerTest.moc"
