/*
 * Shows the remove-everything header with its help and destructive button, and a done notice below
 * it. The button only asks the shared view state to show the removal confirmation. refresh then
 * follows the model: it disables the button while removal runs and shows the notice once
 * everything has been removed.
 */
#include "settings/RemovalBlock.h"

#include "model/HelperModel.h"
#include "settings/SetupHelpButton.h"
#include "settings/SetupLabels.h"
#include "settings/SetupTexts.h"
#include "settings/SetupViewState.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimlow {

RemovalBlock::RemovalBlock(HelperModel& model, SetupViewState& state, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(5);
    header->addWidget(setupHeading(setupText(setupTexts::removalHeader), this));
    header->addWidget(
        new SetupHelpButton(setupText(setupTexts::removalHelp), setupText(setupTexts::removalHeader), this));
    header->addStretch(1);
    remove_ = new QPushButton(setupText(setupTexts::removeEverything), this);
    remove_->setObjectName(QStringLiteral("settings.removeEverything"));
    setDestructive(*remove_);
    // The lambda holds a reference to the state, so the state must outlive this block too.
    connect(remove_, &QPushButton::clicked, this, [&state] { state.setConfirmingRemoval(true); });
    header->addWidget(remove_);
    layout->addLayout(header);

    done_ = new QWidget(this);
    auto* doneLayout = new QHBoxLayout(done_);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    doneLayout->setSpacing(5);
    doneLayout->addWidget(new SymbolView(Symbol::checkmarkCircleFill, SettingsLook::Tone::teal, 13, done_), 0,
                          Qt::AlignTop);
    doneLayout->addWidget(setupLabel(setupText(setupTexts::removalDone), SettingsLook::Font::callout,
                                     SettingsLook::Tone::teal, true, done_),
                          1);
    layout->addWidget(done_);

    connect(&model_, &HelperModel::isRemovingChanged, this, &RemovalBlock::refresh);
    connect(&model_, &HelperModel::removedEverythingChanged, this, &RemovalBlock::refresh);
    // Applies the model's current state at once, before any change signal arrives.
    refresh();
}

void RemovalBlock::refresh() {
    remove_->setEnabled(!model_.isRemoving());
    done_->setVisible(model_.removedEverything());
}

} // namespace brimlow
