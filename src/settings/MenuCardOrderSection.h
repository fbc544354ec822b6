#pragma once

#include "settings/MenuCardDrag.h"
#include "settings/SetupSection.h"

#include <map>
#include <string>

class QPushButton;

namespace brimlow {

class HelperModel;
class MenuCardRow;
class SetupViewState;

// The order of the menu window's cards: one row per visible account, dragged onto another row to take
// its place, or moved one place through the rows' accessibility actions; "기본 순서로" goes back to
// the default order. Rows are kept (and only moved) while their account stays visible, so a drag in
// progress keeps its source.
class MenuCardOrderSection : public SetupSection {
    Q_OBJECT

public:
    MenuCardOrderSection(HelperModel& model, SetupViewState& state, QWidget* parent = nullptr);

    MenuCardDrag& drag() noexcept { return drag_; }
    QPushButton* resetButton() const noexcept { return reset_; }
    // The card rows in their shown order.
    std::vector<MenuCardRow*> cardRows() const;

private:
    void refresh();

    HelperModel& model_;
    SetupViewState& state_;
    MenuCardDrag drag_;
    QPushButton* reset_;
    std::map<std::string, MenuCardRow*> rowsByKey_;
};

} // namespace brimlow
