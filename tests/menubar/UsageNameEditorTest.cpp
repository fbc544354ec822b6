/*
 * Checks the dialog that renames a usage card. It covers how typed text is normalised and handed
 * back through the callback, the forty-character limit counted in user-perceived characters,
 * cancel and reset, how the original name is shown, and the initial focus. Sheet wires the editor
 * to a vector that records each name passed to the callback; an absent name is what the reset
 * button and blank text send.
 */
#include "menubar/UsageNameEditor.h"

#include "WidgetTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// The editor with the names it hands back.
struct Sheet {
    // The editor is keyed by the subscription identifier and shows Claude · work as the original
    // name; text is the field's starting value.
    explicit Sheet(const QString& text = {})
        : editor({QStringLiteral("subscription.claude-work"), QStringLiteral("Claude · work")}, text,
                 [this](const std::optional<QString>& name) { saved.push_back(name); }) {}

    QLineEdit& field() { return *editor.findChild<QLineEdit*>(QStringLiteral("usageName.text")); }
    QPushButton& button(const char* name) {
        return *editor.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Declared before editor, so it is built before the callback can push into it and outlives the
    // editor.
    std::vector<std::optional<QString>> saved;
    UsageNameEditor editor;
};

// Blank input saves no name. Runs of spaces, tabs and newlines collapse to one space and the ends
// are trimmed, and exactly forty characters are still accepted. Each save accepts the dialog and
// calls back exactly once.
TEST(UsageNameEditorTest, SavesTheNormalisedName) {
    widgetApplication();
    const struct {
        QString typed;
        std::optional<QString> saved;
    } cases[] = {
        {QStringLiteral("   \t \n "), std::nullopt},
        {QStringLiteral("  업무용 \t\n 계정  "), QStringLiteral("업무용 계정")},
        {QString(40, QLatin1Char('a')), QString(40, QLatin1Char('a'))},
        {QStringLiteral("a") + QString(10, QLatin1Char(0x20)) + QStringLiteral("b"), QStringLiteral("a b")},
    };
    for (const auto& c : cases) {
        Sheet sheet;
        sheet.field().setText(c.typed);
        sheet.button("usageName.save").click();
        ASSERT_EQ(sheet.saved.size(), 1u) << c.typed.toStdString();
        EXPECT_EQ(sheet.saved.front(), c.saved) << c.typed.toStdString();
        EXPECT_EQ(sheet.editor.result(), QDialog::Accepted);
    }
}

// Forty-one characters disable Save, and neither Return nor commit() gets past the limit, so
// nothing is saved. Reset still calls back, with no name.
TEST(UsageNameEditorTest, TooLongTextCannotBeSavedButCanBeReset) {
    widgetApplication();
    Sheet sheet(QString(41, QLatin1Char('x')));
    EXPECT_FALSE(sheet.button("usageName.save").isEnabled());
    EXPECT_EQ(UsageNameEditor::counterText(sheet.field().text()), QStringLiteral("41/40"));
    QTest::keyClick(&sheet.field(), Qt::Key_Return);
    sheet.editor.commit();
    EXPECT_TRUE(sheet.saved.empty());

    sheet.button("usageName.reset").click();
    ASSERT_EQ(sheet.saved.size(), 1u);
    EXPECT_EQ(sheet.saved.front(), std::nullopt);
}

TEST(UsageNameEditorTest, CancelSavesNothing) {
    widgetApplication();
    Sheet sheet(QStringLiteral("개인용"));
    EXPECT_EQ(sheet.field().text(), QStringLiteral("개인용"));
    sheet.button("usageName.cancel").click();
    EXPECT_TRUE(sheet.saved.empty());
    EXPECT_EQ(sheet.editor.result(), QDialog::Rejected);
}

// The tooltip is read as rich text, so the name has to arrive escaped: parsing the tooltip as HTML
// must give the markup characters back literally. The accessible name is the raw string.
TEST(UsageNameEditorTest, OriginalNameIsShownAsWritten) {
    widgetApplication();
    UsageNameEditor editor(
        {QStringLiteral("subscription.claude-x"), QStringLiteral("Claude · <b>x</b> &amp;")}, QString(),
        [](const std::optional<QString>&) {});
    bool found = false;
    for (const QWidget* child : editor.findChildren<QWidget*>()) {
        if (!child->toolTip().isEmpty()) {
            found = true;
            QTextDocument document;
            document.setHtml(child->toolTip());
            EXPECT_EQ(document.toPlainText(), QStringLiteral("Claude · <b>x</b> &amp;"));
            EXPECT_EQ(child->accessibleName(), QStringLiteral("Claude · <b>x</b> &amp;"));
        }
    }
    EXPECT_TRUE(found);
}

// Counts grapheme clusters rather than code units. Two letters built with combining marks count 2,
// a family joined by zero-width joiners counts 1, and a Hangul syllable spelt as three conjoining
// jamo counts 1.
TEST(UsageNameEditorTest, CountsUserPerceivedCharacters) {
    const struct {
        QString text;
        int count;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("업무용 계정"), 6},
        {QString::fromUtf8("e\u0301a\u0308"), 2},
        {QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1},
        {QString::fromUtf8("\u1100\u1161\u11A8"), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsageNameEditor::characterCount(c.text), c.count) << c.text.toStdString();
    }
    // Forty combining sequences fit, forty-one do not.
    EXPECT_FALSE(UsageNameEditor::isTooLong(QString::fromUtf8("e\u0301").repeated(40)));
    EXPECT_TRUE(UsageNameEditor::isTooLong(QString::fromUtf8("e\u0301").repeated(41)));
}

// Empty text shows the placeholder. Once the editor is shown and events are processed, the text
// field holds the focus.
TEST(UsageNameEditorTest, OpensWithTheFieldFocusedAndEmptyShowingThePrompt) {
    widgetApplication();
    Sheet sheet;
    EXPECT_TRUE(sheet.field().text().isEmpty());
    EXPECT_EQ(sheet.field().placeholderText(), QStringLiteral("개인용, 업무용, 리뷰용"));
    sheet.editor.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.editor.focusWidget(), &sheet.field());
}

} // namespace
} // namespace brimlow::testing
