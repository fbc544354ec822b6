// Adding a folder by hand: which typed paths are taken, and the sheet around it.
#include "settings/AccountFolderSheet.h"

#include "settings/SettingsScene.h"
#include "settings/SettingsTestSupport.h"
#include "support/TestDesktopServices.h"
#include "support/TrayBus.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <unistd.h>

namespace brimlow::testing {
namespace {

class AccountFolderSheetTest : public ::testing::Test {
protected:
    // Builds a home tree: one Codex folder holding auth.json and another holding config.toml, a
    // folder with neither, a regular file, a .claude.json at the root, an empty .claude folder,
    // and a nested folder holding .claude.json. It also makes loop-a and loop-b as symlinks to
    // each other, so resolving either never ends, and review-link as a symlink to the first Codex
    // folder.
    AccountFolderSheetTest() {
        const auto root = scene.home.path();
        writeText(root / ".codex-review" / "auth.json", "{}");
        writeText(root / ".codex-config" / "config.toml", "");
        writeText(root / "plain" / "notes.txt", "");
        writeText(root / "a file", "");
        writeText(root / ".claude.json", "{}");
        std::filesystem::create_directories(root / ".claude");
        writeText(root / "work" / "claude" / ".claude.json", "{}");
        std::filesystem::create_directory_symlink(root / "loop-b", root / "loop-a");
        std::filesystem::create_directory_symlink(root / "loop-a", root / "loop-b");
        std::filesystem::create_directory_symlink(root / ".codex-review", root / "review-link");
    }

    // A connection to no bus, for sheets that never ask the desktop's chooser.
    static QDBusConnection noBus() { return QDBusConnection(QStringLiteral("no session bus")); }

    // Members are initialized in declaration order, so HOME already points at the scene's home
    // when the model is made, and it is restored when the fixture is destroyed.
    SettingsScene scene{false};
    ScopedEnvironment home{"HOME", scene.home.home()};
    std::unique_ptr<HelperModel> model = scene.makeModel();
};

TEST_F(AccountFolderSheetTest, TypedPathsAreTrimmedExpandedAndChecked) {
    const auto root = scene.home.path();
    struct Case {
        const char* typed;
        AccountFolderKind kind;
        std::optional<std::filesystem::path> taken;
    };
    // Surrounding whitespace and newlines are trimmed, but a newline inside the path is rejected.
    // A path typed without "~/" is rejected. A symlink to a good folder is taken as the link's own
    // path, not its target. The home folder is refused as a Claude folder even though .claude.json
    // sits in it, while the empty ~/.claude folder is taken.
    const Case cases[] = {
        {"  ~/.codex-review \n", AccountFolderKind::codex, root / ".codex-review"},
        {"~/.codex-config", AccountFolderKind::codex, root / ".codex-config"},
        {"~/review-link", AccountFolderKind::codex, root / "review-link"},
        {".codex-review", AccountFolderKind::codex, std::nullopt},
        {"~/plain", AccountFolderKind::codex, std::nullopt},
        {"~/a file", AccountFolderKind::codex, std::nullopt},
        {"~/missing", AccountFolderKind::codex, std::nullopt},
        {"~/loop-a", AccountFolderKind::codex, std::nullopt},
        {"~/.codex-\nreview", AccountFolderKind::codex, std::nullopt},
        {"~no-such-user-here/.codex-review", AccountFolderKind::codex, std::nullopt},
        {"~", AccountFolderKind::claude, std::nullopt},
        {"~/.claude", AccountFolderKind::claude, root / ".claude"},
        {"~/work/claude", AccountFolderKind::claude, root / "work" / "claude"},
        {"~/plain", AccountFolderKind::claude, std::nullopt},
        {"~/loop-a", AccountFolderKind::claude, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(AccountFolderSheet::acceptableFolder(c.kind, QString::fromUtf8(c.typed), root), c.taken);
    }
    // The "~user" form expands to that user's home, here root's.
    EXPECT_EQ(AccountFolderSheet::expandedPath(QStringLiteral("~root/x")), QStringLiteral("/root/x"));
}

TEST_F(AccountFolderSheetTest, RejectionExplainsUntilAGoodFolderIsAdded) {
    AccountFolderSheet sheet(*model, AccountFolderKind::codex, nullptr, noBus());
    sheet.show();
    EXPECT_EQ(sheet.pathField()->objectName(), QStringLiteral("codex.accountPath"));
    EXPECT_EQ(sheet.pathField()->placeholderText(), QStringLiteral("~/.codex-review"));
    // Add stays disabled while the field is empty or holds only whitespace.
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.pathField()->setText(QStringLiteral("   \n "));
    EXPECT_FALSE(sheet.addButton()->isEnabled());

    sheet.pathField()->setText(QStringLiteral("~/plain"));
    sheet.addButton()->click();
    // A rejected path marks the sheet invalid and shows the Codex explanation.
    EXPECT_TRUE(sheet.isInvalid());
    EXPECT_TRUE(isShownIn(sheet.explanation()));
    EXPECT_EQ(sheet.explanation()->text(),
              QStringLiteral("auth.json이나 config.toml이 있는 Codex 설정 폴더를 골라 주세요."));
    sheet.pathField()->setText(QStringLiteral(" ~/.codex-config "));
    // Editing the field does not hide the explanation; it stays until an add succeeds and closes
    // the sheet.
    EXPECT_TRUE(isShownIn(sheet.explanation()));
    sheet.addButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    bool listed = false;
    for (const auto& account : model->codexAccounts())
        listed |= account.directory == scene.home.path() / ".codex-config";
    EXPECT_TRUE(listed);
}

TEST_F(AccountFolderSheetTest, ARefusedFolderKeepsTheSheetOpenWithoutExplanation) {
    AccountFolderSheet sheet(*model, AccountFolderKind::codex, nullptr, noBus());
    sheet.show();
    // The model refuses the add while it is removing. The typed folder itself is valid, so the
    // sheet stays open without marking itself invalid.
    model->setIsRemoving(true);
    sheet.pathField()->setText(QStringLiteral("~/.codex-review"));
    sheet.addButton()->click();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.isInvalid());
    sheet.cancelButton()->click();
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(AccountFolderSheetTest, FolderPanelShowsHiddenFoldersFromTheHomeFolder) {
    // No session bus, so no desktop chooser: Qt's own panel opens.
    AccountFolderSheet sheet(*model, AccountFolderKind::claude, nullptr, noBus());
    sheet.show();
    sheet.chooseButton()->click();
    QFileDialog* panel = sheet.folderPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(panel->filter().testFlag(QDir::Hidden));
    // The panel starts in the scene's home folder, where the hidden folders a user picks live.
    EXPECT_EQ(std::filesystem::path(panel->directory().absolutePath().toStdString()), scene.home.path());
    const QString chosen = QString::fromStdString((scene.home.path() / ".claude").string());
    // Emitting fileSelected stands in for a user picking a folder in the panel.
    emit panel->fileSelected(chosen);
    panel->close();
    EXPECT_EQ(sheet.pathField()->text(), chosen);
    // Picking does not add.
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(AccountFolderSheetTest, TheDesktopsFolderChooserIsAskedFirstAndItsChoiceFillsTheField) {
    // TrayBus gives the test a desktop side, where the test portal answers file chooser requests,
    // and an app side for the sheet.
    TrayBus bus;
    TestFileChooserPortal portal(bus.desktop());
    AccountFolderSheet sheet(*model, AccountFolderKind::codex, nullptr, bus.app());
    sheet.show();
    sheet.chooseButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return portal.requests == 1; }));
    EXPECT_TRUE(portal.lastOptions.value(QStringLiteral("directory")).toBool());
    // The folder is sent as a NUL-terminated byte array, the form the portal takes paths in.
    EXPECT_EQ(portal.lastOptions.value(QStringLiteral("current_folder")).toByteArray(),
              QByteArray::fromStdString(scene.home.path().string()) + '\0');
    EXPECT_FALSE(portal.lastTitle.isEmpty());
    // A second click while the chooser is open asks nothing more.
    sheet.chooseButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.folderPanel(), nullptr);

    const QString chosen = QString::fromStdString((scene.home.path() / ".codex-review").string());
    // Response code 0 is a choice with its URIs; the later answer(1, {}) is a cancel.
    portal.answer(0, {QUrl::fromLocalFile(chosen).toString()});
    ASSERT_TRUE(runEventLoopUntil([&] { return sheet.pathField()->text() == chosen; }));
    EXPECT_EQ(portal.requests, 1);
    EXPECT_TRUE(sheet.isVisible()) << "picking does not add";

    // Cancelled: the field keeps what it had, and the chooser can be asked again.
    sheet.chooseButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return portal.requests == 2; }));
    portal.answer(1, {});
    // Clicks while the answer is on its way change nothing; the first one after it asks again.
    ASSERT_TRUE(runEventLoopUntil([&] {
        sheet.chooseButton()->click();
        return portal.requests == 3;
    }));
    EXPECT_EQ(sheet.pathField()->text(), chosen);
    EXPECT_EQ(sheet.folderPanel(), nullptr);
}

TEST_F(AccountFolderSheetTest, ABusWithoutTheChooserFallsBackToQtsPanel) {
    TrayBus bus;
    AccountFolderSheet sheet(*model, AccountFolderKind::claude, nullptr, bus.app());
    sheet.show();
    sheet.chooseButton()->click();
    // The call to the missing portal fails on the bus, and only then does the sheet open Qt's
    // panel, so the test waits in the event loop for it.
    ASSERT_TRUE(runEventLoopUntil([&] { return sheet.folderPanel() != nullptr; }));
    EXPECT_EQ(sheet.folderPanel()->fileMode(), QFileDialog::Directory);
    sheet.folderPanel()->close();
}

} // namespace
} // namespace brimlow::testing
