/*
 * Shows one `MenuCardRow` per visible card after the reset button, tracked by card key in
 * `rowsByKey_`. `refresh` runs on any change to visibility or order. It first removes rows whose
 * card is no longer visible. It then walks the visible cards in order, creating missing rows at
 * their index and updating and moving existing ones. Surviving rows are never recreated, so a row
 * that started a drag stays alive while its card moves.
 */
#include "settings/MenuCardOrderSection.h"

#include "model/HelperModel.h"
#include "settings/MenuCardRow.h"
#include "settings/SettingsLook.h"
#include "settings/SetupTexts.h"
#include "settings/SetupViewState.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <set>

namespace brimlow {

MenuCardOrderSection::MenuCardOrderSection(HelperModel& model, SetupViewState& state, QWidget* parent)
    : SetupSection(setupText(setupTexts::orderTitle), setupText(setupTexts::orderHelp), parent),
      model_(model), state_(state),
      drag_(
          state,
          [this](const QString& dragged, const QString& target) {
              // The model's order change comes back through `menuOrderChanged`, and `refresh` then
              // moves the rows.
              model_.moveMenuCardOnto(dragged.toStdString(), target.toStdString());
          },
          [this](const QObject* source) { return source == this; }) {
    setObjectName(QStringLiteral("menuCardOrder"));
    reset_ = new QPushButton(setupText(setupTexts::orderReset));
    setSecondary(*reset_);
    // An empty order means the default order; the button is enabled only while a custom order
    // exists.
    connect(reset_, &QPushButton::clicked, this, [this] { model_.setMenuOrder({}); });
    auto* resetRow = new QWidget;
    auto* resetLayout = new QHBoxLayout(resetRow);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->addWidget(reset_);
    resetLayout->addStretch(1);
    addRow(resetRow);
    connect(&model_, &HelperModel::visibleLimitsChanged, this, &MenuCardOrderSection::refresh);
    connect(&model_, &HelperModel::menuOrderChanged, this, &MenuCardOrderSection::refresh);
    refresh();
}

std::vector<MenuCardRow*> MenuCardOrderSection::cardRows() const {
    std::vector<MenuCardRow*> result;
    // `rows()` also holds the reset row; the cast keeps only card rows.
    for (QWidget* row : rows()) {
        if (auto* card = qobject_cast<MenuCardRow*>(row))
            result.push_back(card);
    }
    return result;
}

void MenuCardOrderSection::refresh() {
    reset_->setEnabled(!model_.menuOrder().empty());
    const std::vector<SubscriptionLimits> visible = model_.visibleLimits();
    std::set<std::string> keys;
    for (const SubscriptionLimits& limits : visible)
        keys.insert(HelperModel::cardKey(limits));
    // Stale rows go first, so the positions below count only surviving and new cards.
    for (auto it = rowsByKey_.begin(); it != rowsByKey_.end();) {
        if (keys.count(it->first) == 0) {
            removeRow(it->second);
            it = rowsByKey_.erase(it);
        } else {
            ++it;
        }
    }
    // Example: visible cards [A, B] with only B's row present: A's row is inserted at 0, then B's
    // is moved to 1.
    int index = 0;
    for (const SubscriptionLimits& limits : visible) {
        const std::string key = HelperModel::cardKey(limits);
        auto found = rowsByKey_.find(key);
        if (found == rowsByKey_.end()) {
            // Rows get this section as their drag source and report move requests as a card with
            // −1 or +1.
            auto* row =
                new MenuCardRow(limits, drag_, this, [this](const SubscriptionLimits& card, int offset) {
                    model_.moveMenuCard(card, offset);
                });
            insertRow(index, row);
            rowsByKey_.emplace(key, row);
        } else {
            // An existing row takes the card's new title and provider.
            found->second->setLimits(limits);
            moveRow(found->second, index);
        }
        ++index;
    }
}

} // namespace brimlow
