/*
 * Builds the Codex section: an executable row whose label carries a folder badge for the found
 * binary, an enable switch, add, connect-all and poll buttons, a status line and the account rows.
 * Nine model signals each call refresh, which rebuilds CodexSectionContent and copies it into the
 * widgets, rebuilds the badge only when the binary's path changed, and hands the rows to
 * AccountRowList so rows of staying accounts are kept.
 */
#include "settings/CodexSection.h"

#include "model/HelperModel.h"
#include "settings/CodexAccountRow.h"
#include "settings/CodexSectionContent.h"
#include "settings/LocationButton.h"
#include "settings/SetupLabels.h"
#include "settings/SetupRow.h"
#include "settings/SetupSwitch.h"
#include "settings/SetupTexts.h"
#include "settings/SetupViewState.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace brimlow {

CodexSection::CodexSection(HelperModel& model, SetupViewState& state, QWidget* parent)
    : SetupSection(setupText(setupTexts::codexTitle), setupText(setupTexts::codexHelp), parent),
      model_(model), state_(state),
      accountRows_(*this, firstAccountRow, [this](const CodexSectionContent::Row& row, bool enabled) {
          return new CodexAccountRow(model_, state_, row, enabled);
      }) {
    using Font = SettingsLook::Font;
    using Tone = SettingsLook::Tone;
    executableLabel_ = new QWidget;
    auto* labelLayout = new QHBoxLayout(executableLabel_);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(4);
    // Item 0 of this layout stays the fixed caption; item 1, when present, is the binary's
    // location badge, which refresh and rebuildExecutableLabel rely on.
    labelLayout->addWidget(
        setupLabel(setupText(setupTexts::codexExecutable), Font::body, Tone::primary, false));
    executableValue_ = setupLabel(QString(), Font::body, Tone::secondary, false);
    addRow(new SetupRow(executableLabel_, executableValue_));

    switch_ = new SetupSwitch(setupText(setupTexts::codexSwitch));
    // Only user toggles reach the model; refresh sets the switch from the model through setOn.
    connect(switch_, &SetupSwitch::toggledByUser, this, [this](bool on) { model_.setCodexEnabled(on); });
    addRow(switch_);

    auto* buttons = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    add_ = new QPushButton(setupText(setupTexts::addAccount), buttons);
    add_->setAccessibleName(setupText(setupTexts::codexAddAccountLabel));
    add_->setObjectName(QStringLiteral("codex.addAccount"));
    setSecondary(*add_);
    // Adding only records in the shared view state that a Codex folder is being added.
    connect(add_, &QPushButton::clicked, this, [this] { state_.setAddingFolder(AccountFolderKind::codex); });
    connectAll_ = new QPushButton(setupText(setupTexts::codexConnectAll), buttons);
    connectAll_->setObjectName(QStringLiteral("codex.connectAll"));
    setProminent(*connectAll_);
    connect(connectAll_, &QPushButton::clicked, this, [this] { model_.connectCodex(); });
    poll_ = new QPushButton(setupText(setupTexts::codexPollNow), buttons);
    setSecondary(*poll_);
    // The poll runs on; nothing waits for it here.
    connect(poll_, &QPushButton::clicked, this, [this] { model_.requestCodexPoll(); });
    buttonsLayout->addWidget(add_);
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(connectAll_);
    buttonsLayout->addWidget(poll_);
    addRow(buttons);

    status_ = setupLabel(QString(), Font::body, Tone::secondary, true);
    addRow(status_);

    for (auto signal : {&HelperModel::codexBinaryChanged, &HelperModel::codexEnabledChanged,
                        &HelperModel::isRemovingChanged, &HelperModel::codexAccountsChanged,
                        &HelperModel::codexSelectionChanged, &HelperModel::usageNamesChanged,
                        &HelperModel::codexAccountStatusesChanged, &HelperModel::codexStatusChanged,
                        &HelperModel::codexAccountSelectionChanged}) {
        connect(&model_, signal, this, &CodexSection::refresh);
    }
    refresh();
}

void CodexSection::rebuildExecutableLabel() {
    auto* layout = static_cast<QHBoxLayout*>(executableLabel_->layout());
    // Removes every item after the caption and deletes its widget, so at most one badge follows
    // it.
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(1);
        delete item->widget();
        delete item;
    }
    // With no binary known, the label is left with the caption alone.
    if (const auto& binary = model_.codexBinary()) {
        layout->addWidget(
            new LocationButton(*binary, setupText(setupTexts::codexExecutable), executableLabel_));
    }
    // The label's size is recomputed because its content width changed.
    executableLabel_->adjustSize();
}

void CodexSection::refresh() {
    const CodexSectionContent content = CodexSectionContent::make(model_);
    // The folder badge is rebuilt only when the executable's place changed, so it keeps its focus.
    std::optional<std::filesystem::path> shown;
    // E.g. a badge for one path while the model has another, or a badge while the model has none,
    // differ and rebuild; no badge and no binary compare equal and leave the label alone.
    if (executableLabel_->layout()->count() > 1) {
        if (auto* badge = qobject_cast<LocationButton*>(executableLabel_->layout()->itemAt(1)->widget()))
            shown = badge->url();
    }
    if (shown != content.codexBinary)
        rebuildExecutableLabel();
    executableValue_->setText(QString::fromStdString(content.executableValue));
    switch_->setOn(content.codexEnabled);
    switch_->setEnabled(content.controlsEnabled);
    add_->setEnabled(content.controlsEnabled);
    connectAll_->setVisible(content.showsConnectAll);
    connectAll_->setEnabled(content.controlsEnabled);
    // The poll button has its own enabled flag, separate from the other controls.
    poll_->setEnabled(content.pollEnabled);
    status_->setText(QString::fromStdString(content.status.value_or(std::string())));
    // A missing status hides the line and leaves its text empty.
    status_->setVisible(content.status.has_value());

    accountRows_.show(content.rows, content.controlsEnabled);
}

} // namespace brimlow
