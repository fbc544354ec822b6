// Renaming an account from its row: one editor at a time, what is saved, and names that do not fit.
#include "settings/AccountRenameButton.h"
#include "settings/SetupView.h"

#include "menubar/LineLabel.h"
#include "settings/SettingsScene.h"
#include "settings/SettingsTestSupport.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// Gtest builds a fresh fixture for each test, so names stored in one test never carry into the
// next.
class AccountRenameTest : public ::testing::Test {
protected:
    SettingsScene scene;
    std::unique_ptr<HelperModel> model = scene.makeSceneModel();

    // Finds a row's rename button by its object name, the card key after "usageName.edit.", and
    // gives null when no row carries that key, which the tests check before clicking.
    AccountRenameButton* pencil(SetupView& view, const std::string& cardKey) {
        return view.findChild<AccountRenameButton*>(QString::fromStdString("usageName.edit." + cardKey));
    }
};

TEST_F(AccountRenameTest, OneEditorAtATimeStartingFromTheStoredName) {
    SetupView view(*model, nullptr, true);
    view.resize(SetupView::columnWidth, 800);
    view.show();
    // The Claude account gets a stored name before any editor opens, so its editor has to start
    // from that name rather than empty.
    model->setUsageName(std::string("회사"), "subscription.claude-work");
    AccountRenameButton* codexPencil = pencil(view, "subscription.codex-default");
    ASSERT_NE(codexPencil, nullptr);
    EXPECT_EQ(codexPencil->accessibleName(), QStringLiteral("Codex default 이름 바꾸기"));
    codexPencil->click();
    // Lets the work queued by the click run before the editor is looked up.
    drainEventLoop();
    ASSERT_NE(codexPencil->editor(), nullptr);
    EXPECT_EQ(codexPencil->editor()->target().original, QStringLiteral("Codex · default"));
    // With no stored name the field starts empty, while the editor's target still carries the
    // row's shown title.
    EXPECT_EQ(codexPencil->editor()->text(), QString());

    AccountRenameButton* claudePencil = pencil(view, "subscription.claude-work");
    claudePencil->click();
    drainEventLoop();
    // Opening a second editor closes the first, so the Codex button no longer has one.
    EXPECT_EQ(codexPencil->editor(), nullptr);
    ASSERT_NE(claudePencil->editor(), nullptr);
    EXPECT_EQ(claudePencil->editor()->text(), QStringLiteral("회사"));
    EXPECT_EQ(view.state().naming()->id, QStringLiteral("subscription.claude-work"));
    claudePencil->editor()->cancel();
    drainEventLoop();
    // Cancel clears the view's record of which account is being named.
    EXPECT_FALSE(view.state().naming().has_value());
}

TEST_F(AccountRenameTest, LongAndMultiLineNames) {
    SetupView view(*model, nullptr, true);
    view.resize(SetupView::columnWidth, 800);
    view.show();
    pencil(view, "subscription.codex-default")->click();
    drainEventLoop();
    UsageNameEditor* editor = pencil(view, "subscription.codex-default")->editor();
    ASSERT_NE(editor, nullptr);
    auto* field = editor->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // 500 characters with line breaks: too long to save, and the editor stays on the screen.
    QString typed;
    for (int i = 0; i < 50; ++i)
        typed += QStringLiteral("개인용 계정\n");
    field->setText(typed.left(500));
    editor->commit();
    // Too long to save, so commit stores nothing and keeps the editor open, placed inside the
    // screen's available area.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(view.screen()->availableGeometry().contains(editor->geometry()));
    EXPECT_FALSE(model->usageNames().count("subscription.codex-default"));

    // Runs of spaces, tabs and line breaks inside the name become one space and the ends are
    // trimmed, so "  개인\n용\t 계정 " is stored as "개인 용 계정".
    field->setText(QStringLiteral("  개인\n용\t 계정 "));
    editor->commit();
    drainEventLoop();
    EXPECT_EQ(model->usageNames().at("subscription.codex-default"), "개인 용 계정");

    // A stored name far too long for the row (written by hand into the settings) stays on one line
    // inside the window.
    model->setUsageNames({{"subscription.claude-work", std::string(500, 'x') + "\n" + std::string(10, 'y')}});
    drainEventLoop();
    QWidget* row = view.findChild<QWidget*>(QStringLiteral("claude.account.work"));
    ASSERT_NE(row, nullptr);
    // Forces the layout to settle now, so the geometry read below reflects the long name.
    view.layout()->activate();
    drainEventLoop();
    // The row's right edge, mapped into the view, must not pass the column width.
    EXPECT_LE(row->mapTo(&view, QPoint(row->width(), 0)).x(), SetupView::columnWidth);
    EXPECT_LE(view.sizeHint().width(), SetupView::columnWidth);
    // Each name label at most 30 high is how this test checks that the name stays on one line.
    for (LineLabel* name : row->findChildren<LineLabel*>())
        EXPECT_LE(name->height(), 30);
}

} // namespace
} // namespace brimlow::testing
