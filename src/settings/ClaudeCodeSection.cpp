/*
 * Fills the Claude Code section with a footnote, an empty-list message, a repair notice, the add
 * and connect-all buttons and one row per account. Four model signals each call refresh, which
 * rebuilds ClaudeCodeSectionContent from the model, sets the fixed widgets' visibility and
 * enablement, and hands the rows to AccountRowList, which keeps rows of accounts that stay and
 * places them from firstAccountRow on.
 */
#include "settings/ClaudeCodeSection.h"

#include "model/HelperModel.h"
#include "settings/ClaudeAccountRow.h"
#include "settings/ClaudeCodeSectionContent.h"
#include "settings/SetupLabels.h"
#include "settings/SetupTexts.h"
#include "settings/SetupViewState.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace brimlow {

ClaudeCodeSection::ClaudeCodeSection(HelperModel& model, SetupViewState& state, QWidget* parent)
    : SetupSection(setupText(setupTexts::claudeTitle), setupText(setupTexts::claudeHelp), parent),
      model_(model), state_(state),
      accountRows_(*this, firstAccountRow, [this](const ClaudeCodeSectionContent::Row& row, bool enabled) {
          // The factory runs only inside accountRows_.show, called from the constructor's body and
          // later refreshes, so model_ and state_ are already set when it is used.
          return new ClaudeAccountRow(model_, state_, row, enabled);
      }) {
    using Font = SettingsLook::Font;
    using Tone = SettingsLook::Tone;
    addRow(setupLabel(setupText(setupTexts::claudeFootnote), Font::footnote, Tone::secondary, true));
    empty_ = setupLabel(setupText(setupTexts::claudeEmpty), Font::body, Tone::secondary, true);
    addRow(empty_);
    repair_ = setupLabel(setupText(setupTexts::claudeRepairNotice), Font::body, Tone::secondary, true);
    addRow(repair_);

    auto* buttons = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    add_ = new QPushButton(setupText(setupTexts::addAccount), buttons);
    add_->setAccessibleName(setupText(setupTexts::claudeAddAccountLabel));
    add_->setObjectName(QStringLiteral("claude.addAccount"));
    setSecondary(*add_);
    // Adding only records in the shared view state that a Claude folder is being added.
    connect(add_, &QPushButton::clicked, this, [this] { state_.setAddingFolder(AccountFolderKind::claude); });
    connectAll_ = new QPushButton(setupText(setupTexts::claudeConnectAll), buttons);
    connectAll_->setObjectName(QStringLiteral("claude.connectAll"));
    setProminent(*connectAll_);
    connect(connectAll_, &QPushButton::clicked, this, [this] { model_.connectClaude(); });
    buttonsLayout->addWidget(add_);
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(connectAll_);
    addRow(buttons);

    for (auto signal : {&HelperModel::accountsChanged, &HelperModel::usageNamesChanged,
                        &HelperModel::activeClaudeAccountIDsChanged, &HelperModel::isRemovingChanged}) {
        connect(&model_, signal, this, &ClaudeCodeSection::refresh);
    }
    refresh();
}

void ClaudeCodeSection::refresh() {
    const ClaudeCodeSectionContent content = ClaudeCodeSectionContent::make(model_);
    empty_->setVisible(content.showsEmptyMessage);
    repair_->setVisible(content.showsRepairNotice);
    // While the model is removing everything, buttonsEnabled is false and disables both buttons
    // and every row's disconnect.
    add_->setEnabled(content.buttonsEnabled);
    connectAll_->setVisible(content.showsConnectAll);
    connectAll_->setEnabled(content.buttonsEnabled);

    // Rows get the same enabled flag, so a row created during removal starts disabled.
    accountRows_.show(content.rows, content.buttonsEnabled);
}

} // namespace brimlow
