// Reordering the menu cards: the drag rules, the rows and their accessibility actions.
#include "settings/MenuCardDrag.h"
#include "settings/MenuCardOrderSection.h"
#include "settings/MenuCardRow.h"
#include "settings/SettingsScene.h"
#include "settings/SetupViewState.h"

#include <QAccessible>
#include <QMimeData>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace brimlow::testing {
namespace {

// A drag controller over its own view state: the first callback records each (dragged, target)
// move it asks for, and the second treats only ownSection as a source inside this section, so
// otherWindow and null stand for drags from elsewhere.
struct DragFixture : ::testing::Test {
    SetupViewState state;
    QObject ownSection;
    QObject otherWindow;
    std::vector<std::pair<QString, QString>> moves;
    MenuCardDrag drag{state, [this](const QString& a, const QString& b) { moves.emplace_back(a, b); },
                      [this](const QObject* source) { return source == &ownSection; }};

    // Builds MIME data holding only text, standing for a drop from another program that happens to
    // read like a card key.
    static std::unique_ptr<QMimeData> plainText(const QString& text) {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        return data;
    }
};

TEST_F(DragFixture, OnlyDragsStartedInThisSectionMoveCards) {
    const QString a = QStringLiteral("subscription.claude-a");
    const QString b = QStringLiteral("subscription.codex-b");
    std::unique_ptr<QMimeData> ours(MenuCardDrag::payload(a));

    // Nothing was dragged here: a drag from elsewhere with our own payload does nothing.
    drag.dropEntered(b, ours.get(), &ownSection);
    EXPECT_TRUE(moves.empty());

    drag.dragStarted(a);
    EXPECT_EQ(state.draggingCard(), a);
    struct Case {
        const char* name;
        const QMimeData* data;
        const QObject* source;
        bool moves;
    };
    const auto foreignText = plainText(a);
    std::unique_ptr<QMimeData> otherKey(MenuCardDrag::payload(b));
    // Each case changes the data or the source of the accepted drop; only the last one, a payload
    // for the dragged card coming from ownSection, moves a card.
    const Case cases[] = {
        {"another window's drag", ours.get(), &otherWindow, false},
        {"another application's drag", ours.get(), nullptr, false},
        {"plain text that reads like a key", foreignText.get(), &ownSection, false},
        {"a key other than the dragged one", otherKey.get(), &ownSection, false},
        {"our own drag", ours.get(), &ownSection, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moves.clear();
        // accepts and dropEntered must agree: an accepted drop makes exactly one move, and any
        // other makes none.
        EXPECT_EQ(drag.accepts(c.data, c.source), c.moves);
        drag.dropEntered(b, c.data, c.source);
        EXPECT_EQ(moves.size(), c.moves ? 1u : 0u);
    }
    // Entering its own row changes nothing.
    moves.clear();
    // The target is the dragged key itself, so there is no place to move it to.
    drag.dropEntered(a, ours.get(), &ownSection);
    EXPECT_TRUE(moves.empty());
}

TEST_F(DragFixture, ADragThatEndsAnywhereIsForgotten) {
    const QString a = QStringLiteral("subscription.claude-a");
    const QString b = QStringLiteral("subscription.codex-b");
    std::unique_ptr<QMimeData> ours(MenuCardDrag::payload(a));
    drag.dragStarted(a);
    // Released outside every row: the drag ends without a drop.
    drag.dragEnded();
    EXPECT_FALSE(state.draggingCard().has_value());
    // A later drop, even one that reads like our payload, moves nothing.
    drag.dropEntered(b, ours.get(), &ownSection);
    EXPECT_FALSE(drag.performDrop(ours.get(), &ownSection));
    EXPECT_TRUE(moves.empty());

    drag.dragStarted(a);
    // A drop during a drag is accepted and also ends the drag.
    EXPECT_TRUE(drag.performDrop(ours.get(), &ownSection));
    EXPECT_FALSE(state.draggingCard().has_value());
}

class MenuCardOrderSectionTest : public ::testing::Test {
protected:
    SettingsScene scene;
    std::unique_ptr<HelperModel> model = scene.makeSceneModel();
    SetupViewState state;

    // Keys in the order the section's rows stand, to compare with the model's order from
    // visibleKeys.
    std::vector<std::string> shownKeys(const MenuCardOrderSection& section) {
        std::vector<std::string> keys;
        for (MenuCardRow* row : section.cardRows())
            keys.push_back(row->cardKey().toStdString());
        return keys;
    }
    std::vector<std::string> visibleKeys() {
        std::vector<std::string> keys;
        for (const auto& limits : model->visibleLimits())
            keys.push_back(HelperModel::cardKey(limits));
        return keys;
    }
};

TEST_F(MenuCardOrderSectionTest, RowsFollowTheOrderAndTheResetButton) {
    MenuCardOrderSection section(*model, state);
    const auto initial = visibleKeys();
    // At least three cards are needed to drag the first one over two others.
    ASSERT_GE(initial.size(), 3u);
    EXPECT_EQ(shownKeys(section), initial);
    // Reset is off while the menu order has not been changed.
    EXPECT_FALSE(section.resetButton()->isEnabled());

    MenuCardRow* first = section.cardRows().front();
    const QString firstKey = first->cardKey();
    // Dragging the first row over the next two moves it down one place per row.
    section.drag().dragStarted(firstKey);
    std::unique_ptr<QMimeData> payload(MenuCardDrag::payload(firstKey));
    section.drag().dropEntered(section.cardRows()[1]->cardKey(), payload.get(), &section);
    section.drag().dropEntered(section.cardRows()[2]->cardKey(), payload.get(), &section);
    section.drag().dragEnded();
    EXPECT_EQ(shownKeys(section)[2], firstKey.toStdString());
    EXPECT_EQ(shownKeys(section), visibleKeys());
    // The row widget survived the moves (a drag in progress keeps its source).
    EXPECT_EQ(section.cardRows()[2], first);
    EXPECT_TRUE(section.resetButton()->isEnabled());

    section.resetButton()->click();
    // Reset empties the stored order, and the rows return to their first order.
    EXPECT_TRUE(model->menuOrder().empty());
    EXPECT_EQ(shownKeys(section), initial);
    EXPECT_FALSE(section.resetButton()->isEnabled());
}

TEST_F(MenuCardOrderSectionTest, AccessibilityActionsMoveOnePlace) {
    MenuCardOrderSection section(*model, state);
    section.show();
    const auto initial = visibleKeys();
    MenuCardRow* first = section.cardRows().front();
    // The row exposes an accessible action interface whose names match
    // MenuCardRow::accessibleActions and whose name is the row's title.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(first);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_EQ(accessible->actionInterface()->actionNames(), MenuCardRow::accessibleActions());
    EXPECT_EQ(accessible->text(QAccessible::Name), first->title());

    // The first row cannot move up, so the order stays; moving it down then swaps it with the
    // second card.
    accessible->actionInterface()->doAction(QStringLiteral("위로 옮기기"));
    EXPECT_EQ(visibleKeys(), initial);
    accessible->actionInterface()->doAction(QStringLiteral("아래로 옮기기"));
    EXPECT_EQ(visibleKeys()[1], initial[0]);
    EXPECT_EQ(visibleKeys()[0], initial[1]);

    MenuCardRow* last = section.cardRows().back();
    const auto before = visibleKeys();
    // Moving the last row down likewise leaves the order as it was.
    last->moveDown();
    EXPECT_EQ(visibleKeys(), before);
}

} // namespace
} // namespace brimlow::testing
