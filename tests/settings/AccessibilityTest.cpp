// The settings window as assistive technology reads it through Qt's accessible interfaces (the same
// ones the AT-SPI bridge serves): switches that act on their accessibility action, one name per
// control, pickers that read their title and choice, headings, and reading and Tab order that follow the
// screen after a move.
#include "menubar/AccessibleTree.h"
#include "settings/CodexSection.h"
#include "settings/GeneralSection.h"
#include "settings/MenuCardOrderSection.h"
#include "settings/MenuCardRow.h"
#include "settings/SettingsScene.h"
#include "settings/SetupHelpButton.h"
#include "settings/SetupSwitch.h"
#include "settings/SetupView.h"
#include "settings/SetupViewState.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <functional>

namespace brimlow::testing {
namespace {

QAccessibleInterface* accessible(QObject* object) {
    installAccessibleTree();
    return QAccessible::queryAccessibleInterface(object);
}

// Every interface under `root`, depth first in child order: what a reader walks.
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
    if (!root)
        return;
    visit(root);
    for (int i = 0; i < root->childCount(); ++i)
        walk(root->child(i), visit);
}

std::vector<QAccessibleInterface*> named(QWidget* root, const QString& name) {
    std::vector<QAccessibleInterface*> found;
    walk(accessible(root), [&](QAccessibleInterface* node) {
        if (node->text(QAccessible::Name) == name)
            found.push_back(node);
    });
    return found;
}

void toggleThroughAccessibility(SetupSwitch& row) {
    QAccessibleInterface* control = accessible(row.control());
    ASSERT_TRUE(control && control->actionInterface());
    control->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

class SettingsAccessibilityTest : public ::testing::Test {
protected:
    // As the app does at start: Qt caches a widget's interface at its first change event, before any
    // reader asks, so ours are in place before the first widget is made.
    SettingsAccessibilityTest() { installAccessibleTree(); }

    SettingsScene scene;
    std::unique_ptr<HelperModel> model = scene.makeSceneModel();
    SetupViewState state;
};

TEST_F(SettingsAccessibilityTest, SwitchesDoWhatAClickDoesWhateverFlipsThem) {
    GeneralSection general(*model, SetupUpdater(nullptr));
    // The accessibility action writes the login item, and the switch reads back what the model holds
    // (this model reads no desktop service back itself: the test hands it what the item now says).
    toggleThroughAccessibility(*general.loginSwitch());
    EXPECT_TRUE(scene.loginItem.isEnabled());
    EXPECT_EQ(general.loginSwitch()->control()->isChecked(), model->launchAtLogin());
    model->setLaunchAtLoginField(scene.loginItem.isEnabled());
    EXPECT_TRUE(general.loginSwitch()->control()->isChecked());
    toggleThroughAccessibility(*general.loginSwitch());
    EXPECT_FALSE(scene.loginItem.isEnabled());
    model->setLaunchAtLoginField(scene.loginItem.isEnabled());
    EXPECT_FALSE(general.loginSwitch()->control()->isChecked());

    CodexSection codex(*model, state);
    ASSERT_TRUE(model->codexEnabled());
    toggleThroughAccessibility(*codex.checksSwitch());
    EXPECT_FALSE(model->codexEnabled());
    EXPECT_FALSE(codex.checksSwitch()->control()->isChecked());

    // The space bar on the focused switch flips it back.
    codex.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(codex.checksSwitch()->control(), &press);
    QApplication::sendEvent(codex.checksSwitch()->control(), &release);
    EXPECT_TRUE(model->codexEnabled());
    EXPECT_TRUE(codex.checksSwitch()->control()->isChecked());

    // The owner setting the value is not a wish of the user's.
    int wishes = 0;
    QObject::connect(codex.checksSwitch(), &SetupSwitch::toggledByUser, [&wishes] { ++wishes; });
    codex.checksSwitch()->setOn(false);
    codex.checksSwitch()->setOn(true);
    EXPECT_EQ(wishes, 0);
}

// A picker reads as AT-SPI readers expect a combo box: its name is its current choice, its title the
// label that labels it (Qt's bridge reports the label relation as labelled-by), read once. The name
// follows the setting also when it changes elsewhere than in the picker (the announcement of a new
// choice is Qt's, checked over AT-SPI by the accessibility walk).
TEST_F(SettingsAccessibilityTest, PickersReadTheirTitleAndTheirChoice) {
    GeneralSection general(*model, SetupUpdater(nullptr));
    general.show();
    const struct {
        QComboBox* picker;
        QString title;
        std::function<void()> changeElsewhere;
        QString changed;
    } pickers[] = {
        {general.themePicker(), QStringLiteral("테마"), [&] { model->setAppTheme(AppTheme::dark); },
         QStringLiteral("다크")},
        {general.displayPicker(), QStringLiteral("한도 표시"),
         [&] { model->setUsageDisplay(UsageDisplay::used); }, QStringLiteral("사용량")},
        {general.periodPicker(), QStringLiteral("최근 소모량"),
         [&] { model->setRecentUsagePeriod(RecentUsagePeriod::fourHours); }, QStringLiteral("최근 4시간")},
    };
    for (const auto& [picker, title, changeElsewhere, changed] : pickers) {
        SCOPED_TRACE(title.toStdString());
        QAccessibleInterface* node = accessible(picker);
        ASSERT_EQ(node->role(), QAccessible::ComboBox);
        ASSERT_FALSE(picker->currentText().isEmpty());
        EXPECT_EQ(node->text(QAccessible::Name), picker->currentText());
        EXPECT_EQ(node->text(QAccessible::Value), picker->currentText());

        const auto labels = node->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        QAccessibleInterface* label = labels.front().first;
        EXPECT_EQ(label->text(QAccessible::Name), title);
        const auto labelled = label->relations(QAccessible::Labelled);
        ASSERT_EQ(labelled.size(), 1);
        EXPECT_EQ(labelled.front().first, node);
        // The title is read once, by the label, which a reader walking the window meets.
        const auto all = named(&general, title);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all.front(), label);

        ASSERT_NE(picker->currentText(), changed);
        changeElsewhere();
        EXPECT_EQ(picker->currentText(), changed);
        EXPECT_EQ(node->text(QAccessible::Name), changed);
        ASSERT_EQ(node->relations(QAccessible::Label).size(), 1);
        EXPECT_EQ(node->relations(QAccessible::Label).front().first->text(QAccessible::Name), title);

        // A reader can put the focus on the picker (AT-SPI grabFocus goes through this action).
        ASSERT_TRUE(node->actionInterface());
        node->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        EXPECT_EQ(general.window()->focusWidget(), picker);
    }
}

TEST_F(SettingsAccessibilityTest, EverySwitchHasOneNameItsLabel) {
    GeneralSection general(*model, SetupUpdater(nullptr));
    for (SetupSwitch* row : {general.loginSwitch(), general.updatesSwitch()}) {
        const auto all = named(&general, row->label()->text());
        ASSERT_EQ(all.size(), 1u) << row->label()->text().toStdString();
        EXPECT_EQ(all.front()->object(), row->control());
    }

    // The section title is a heading; its help button carries the help.
    QAccessibleInterface* title = accessible(general.titleLabel());
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("일반"));
    QAccessibleInterface* help = accessible(general.helpButton());
    EXPECT_EQ(help->text(QAccessible::Name), QStringLiteral("일반 설명"));
    EXPECT_EQ(help->text(QAccessible::Description), general.helpButton()->help());
}

// The focus goes from control to control: the scrolling list around them is no stop of its own, for
// Tab or for a reader, and the window's first stop is its first control.
TEST_F(SettingsAccessibilityTest, TheScrollingListTakesNoFocus) {
    SetupView view(*model, nullptr, true);
    ASSERT_NE(view.scrollArea(), nullptr);
    EXPECT_EQ(view.scrollArea()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(accessible(view.scrollArea())->state().focusable);
    const std::vector<QWidget*> stops = tabStopsInScreenOrder(view);
    ASSERT_FALSE(stops.empty());
    EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(stops.front()));
}

// A reader connected at start asks for a label's interface as soon as its text is set, before the
// label is marked as a heading; the mark still makes it read as a heading.
TEST(HeadingAccessibilityTest, AHeadingMarkedAfterTheLabelWasReadIsAHeading) {
    QLabel label(QStringLiteral("일반"));
    ASSERT_EQ(accessible(&label)->role(), QAccessible::StaticText);
    markAsHeading(label);
    EXPECT_EQ(accessible(&label)->role(), QAccessible::Heading);
    EXPECT_EQ(accessible(&label)->text(QAccessible::Name), QStringLiteral("일반"));
}

TEST_F(SettingsAccessibilityTest, ReadingAndTabOrderFollowTheScreenAfterAMove) {
    MenuCardOrderSection section(*model, state);
    section.show();
    const auto rowNames = [&] {
        std::vector<QString> names;
        walk(accessible(&section), [&](QAccessibleInterface* node) {
            if (node->role() == QAccessible::ListItem)
                names.push_back(node->text(QAccessible::Name));
        });
        return names;
    };
    const auto stopNames = [&] {
        std::vector<QString> names;
        for (QWidget* stop : tabStopsInScreenOrder(section)) {
            if (auto* row = qobject_cast<MenuCardRow*>(stop))
                names.push_back(row->title());
        }
        return names;
    };
    std::vector<QString> shown;
    for (MenuCardRow* row : section.cardRows())
        shown.push_back(row->title());
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(rowNames(), shown);

    // The last row moved to the top by the keyboard reads first and is reached first.
    MenuCardRow* last = section.cardRows().back();
    for (size_t i = 1; i < shown.size(); ++i) {
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::AltModifier);
        QApplication::sendEvent(last, &up);
    }
    ASSERT_EQ(section.cardRows().front(), last);
    std::vector<QString> moved;
    for (MenuCardRow* row : section.cardRows())
        moved.push_back(row->title());
    EXPECT_EQ(rowNames(), moved);
    EXPECT_EQ(stopNames(), moved);
    EXPECT_EQ(tabStopsInScreenOrder(section).back(), section.resetButton());

    // Rows take keyboard focus and are one element each with their move actions.
    EXPECT_EQ(last->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    QAccessibleInterface* row = accessible(last);
    EXPECT_EQ(row->childCount(), 0);
    EXPECT_EQ(row->actionInterface()->actionNames(), MenuCardRow::accessibleActions());
    // A reader's focus request (AT-SPI grabFocus goes through this action) puts the focus on the row.
    MenuCardRow* other = section.cardRows().back();
    ASSERT_NE(other, last);
    accessible(other)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(section.window()->focusWidget(), other);
}

} // namespace
} // namespace brimlow::testing
