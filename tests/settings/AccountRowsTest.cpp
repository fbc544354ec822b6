// The account rows of the Claude Code and Codex sections live through model changes: an open rename
// editor keeps what the user typed and the keyboard focus, and only accounts that come or go add or
// remove rows.
#include "settings/AccountRenameButton.h"
#include "settings/ClaudeCodeSection.h"
#include "settings/CodexAccountRow.h"
#include "settings/CodexSection.h"
#include "settings/SetupView.h"

#include "settings/SettingsScene.h"
#include "settings/SettingsTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// Types the text into the widget key by key, as a keyboard would.
void typeInto(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

class AccountRowsTest : public ::testing::Test {
protected:
    SettingsScene scene;
    std::unique_ptr<HelperModel> model = scene.makeSceneModel();
    SetupView view{*model, nullptr, true};

    void SetUp() override {
        view.resize(SetupView::columnWidth, 800);
        view.show();
        view.activateWindow();
        drainEventLoop();
    }

    AccountRenameButton* pencil(const std::string& cardKey) {
        return view.findChild<AccountRenameButton*>(QString::fromStdString("usageName.edit." + cardKey));
    }

    // Opens the account's rename editor and types into it; gives the editor's field.
    QLineEdit* typeInEditor(const std::string& cardKey, const QString& text) {
        AccountRenameButton* button = pencil(cardKey);
        if (!button)
            return nullptr;
        button->click();
        drainEventLoop();
        if (!button->editor())
            return nullptr;
        auto* field = button->editor()->findChild<QLineEdit*>();
        field->setFocus();
        typeInto(field, text);
        drainEventLoop();
        return field;
    }
};

TEST_F(AccountRowsTest, AnOpenEditorLivesThroughACodexReadingAndKeepsTheFocus) {
    auto* codex = view.findChild<CodexSection*>();
    ASSERT_NE(codex, nullptr);
    const std::vector<QWidget*> rowsBefore = codex->accountRows();
    ASSERT_EQ(rowsBefore.size(), 2u);
    QLineEdit* field = typeInEditor("subscription.codex-default", QStringLiteral("개인"));
    ASSERT_NE(field, nullptr);
    UsageNameEditor* editor = pencil("subscription.codex-default")->editor();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // A poll lands: the row's caption changes, and so do the other sections' inputs.
    const std::string folder = scene.codexFolder(".codex").string();
    model->setCodexAccountStatus(folder, "방금 받음");
    model->setCodexStatus(std::string("다음 확인: 5분 후"));
    model->setUsageName(std::string("리뷰"), "subscription.codex-review");
    model->setUsageName(std::string("회사"), "subscription.claude-work");
    drainEventLoop();

    EXPECT_EQ(codex->accountRows(), rowsBefore);
    auto* row = static_cast<CodexAccountRow*>(codex->accountRows().front());
    EXPECT_EQ(row->caption()->text(), QStringLiteral("방금 받음"));
    ASSERT_EQ(pencil("subscription.codex-default")->editor(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("개인"));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(view.state().naming()->id, QStringLiteral("subscription.codex-default"));

    // What was typed before the change is what is saved.
    typeInto(field, QStringLiteral(" 계정"));
    editor->commit();
    drainEventLoop();
    EXPECT_EQ(model->usageNames().at("subscription.codex-default"), "개인 계정");
}

TEST_F(AccountRowsTest, AClaudeEditorLivesThroughANameAndStateChangeOfItsOwnRow) {
    auto* claude = view.findChild<ClaudeCodeSection*>();
    ASSERT_NE(claude, nullptr);
    const std::vector<QWidget*> rowsBefore = claude->accountRows();
    QLineEdit* field = typeInEditor("subscription.claude-work", QStringLiteral("회사"));
    ASSERT_NE(field, nullptr);
    UsageNameEditor* editor = pencil("subscription.claude-work")->editor();

    model->setUsageName(std::string("옛 이름"), "subscription.claude-work");
    model->setIsRemoving(true);
    model->setIsRemoving(false);
    drainEventLoop();

    EXPECT_EQ(claude->accountRows(), rowsBefore);
    EXPECT_EQ(pencil("subscription.claude-work")->editor(), editor);
    EXPECT_EQ(field->text(), QStringLiteral("회사"));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(AccountRowsTest, OnlyAccountsThatComeOrGoAddOrRemoveRows) {
    auto* codex = view.findChild<CodexSection*>();
    const std::vector<QWidget*> before = codex->accountRows();
    ASSERT_EQ(before.size(), 2u);
    // Keyboard focus on the second row's button survives a row added before and after it.
    auto* reviewButton = before[1]->findChild<QPushButton*>();
    reviewButton->setFocus();
    drainEventLoop();

    ASSERT_TRUE(model->addCodexFolder(scene.codexFolder(".codex-extra")));
    drainEventLoop();
    std::vector<QWidget*> after = codex->accountRows();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_NE(std::find(after.begin(), after.end(), before[0]), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), before[1]), after.end());
    EXPECT_EQ(QApplication::focusWidget(), reviewButton);
    // The section shows the rows in the model's order.
    const std::vector<QWidget*> sectionRows = codex->rows();
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(sectionRows[2 + i], after[i]);
        EXPECT_EQ(after[i]->objectName().toStdString(), "codex.account." + model->codexAccounts()[i].key);
    }

    // Taking the first account away removes its row alone.
    std::vector<CodexAccounts::Account> remaining = model->codexAccounts();
    const std::string goneKey = remaining.front().key;
    remaining.erase(remaining.begin());
    model->setCodexAccounts(remaining);
    drainEventLoop();
    after = codex->accountRows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(view.findChild<QWidget*>(QString::fromStdString("codex.account." + goneKey)), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), reviewButton);
}

TEST_F(AccountRowsTest, AConnectButtonActsOnTheStateItShowsNow) {
    auto* codex = view.findChild<CodexSection*>();
    auto* row = static_cast<CodexAccountRow*>(codex->accountRows().front());
    const CodexAccounts::Account account = model->codexAccounts().front();
    ASSERT_TRUE(model->isCodexAccountSelected(account));
    row->connectionButton()->click(); // "해제"
    drainEventLoop();
    EXPECT_FALSE(model->isCodexAccountSelected(account));
    ASSERT_EQ(codex->accountRows().front(), row);
    row->connectionButton()->click(); // now "연결"
    drainEventLoop();
    EXPECT_TRUE(model->isCodexAccountSelected(account));
}

} // namespace
} // namespace brimlow::testing
