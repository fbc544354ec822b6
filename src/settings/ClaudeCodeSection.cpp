#include "settings/ClaudeCodeSection.h"

#include "model/HelperModel.h"
#include "settings/AccountNameGroup.h"
#include "settings/ClaudeCodeSectionContent.h"
#include "settings/SetupLabels.h"
#include "settings/SetupTexts.h"
#include "settings/SetupViewState.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace brimlow {

ClaudeCodeSection::ClaudeCodeSection(HelperModel& model, SetupViewState& state, QWidget* parent)
    : SetupSection(setupText(setupTexts::claudeTitle), setupText(setupTexts::claudeHelp), parent),
      model_(model), state_(state) {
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
    add_->setEnabled(content.buttonsEnabled);
    connectAll_->setVisible(content.showsConnectAll);
    connectAll_->setEnabled(content.buttonsEnabled);

    for (QWidget* row : accountRows_)
        removeRow(row);
    accountRows_.clear();
    int index = 2;
    for (const ClaudeCodeSectionContent::Row& account : content.rows) {
        auto* row = new QWidget;
        row->setObjectName(QString::fromStdString("claude.account." + account.account.key()));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(
            new AccountNameGroup(model_, state_, account.name, account.cardKey, QStringLiteral("Claude"),
                                 QString::fromStdString(account.displayName), account.account.directory, row),
            1);
        auto* status = new StatusLabel(row);
        status->setStatus(QString::fromStdString(account.status), account.symbol, account.tone);
        layout->addWidget(status);
        if (account.showsDisconnect) {
            auto* disconnect = new QPushButton(setupText(setupTexts::disconnect), row);
            setSecondary(*disconnect);
            disconnect->setEnabled(content.buttonsEnabled);
            const ClaudeCodeSetup::Account target = account.account;
            connect(disconnect, &QPushButton::clicked, this,
                    [this, target] { model_.disconnectClaude(target); });
            layout->addWidget(disconnect);
        }
        insertRow(index++, row);
        accountRows_.push_back(row);
    }
}

} // namespace brimlow
