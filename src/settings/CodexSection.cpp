#include "settings/CodexSection.h"

#include "model/HelperModel.h"
#include "settings/AccountNameGroup.h"
#include "settings/CodexSectionContent.h"
#include "settings/LocationButton.h"
#include "settings/SetupLabels.h"
#include "settings/SetupRow.h"
#include "settings/SetupSwitch.h"
#include "settings/SetupTexts.h"
#include "settings/SetupViewState.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimlow {

CodexSection::CodexSection(HelperModel& model, SetupViewState& state, QWidget* parent)
    : SetupSection(setupText(setupTexts::codexTitle), setupText(setupTexts::codexHelp), parent),
      model_(model), state_(state) {
    using Font = SettingsLook::Font;
    using Tone = SettingsLook::Tone;
    executableLabel_ = new QWidget;
    auto* labelLayout = new QHBoxLayout(executableLabel_);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(4);
    labelLayout->addWidget(
        setupLabel(setupText(setupTexts::codexExecutable), Font::body, Tone::primary, false));
    executableValue_ = setupLabel(QString(), Font::body, Tone::secondary, false);
    addRow(new SetupRow(executableLabel_, executableValue_));

    switch_ = new SetupSwitch(setupText(setupTexts::codexSwitch));
    connect(switch_, &SetupSwitch::toggledByUser, this, [this](bool on) { model_.setCodexEnabled(on); });
    addRow(switch_);

    auto* buttons = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    add_ = new QPushButton(setupText(setupTexts::addAccount), buttons);
    add_->setAccessibleName(setupText(setupTexts::codexAddAccountLabel));
    add_->setObjectName(QStringLiteral("codex.addAccount"));
    setSecondary(*add_);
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
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(1);
        delete item->widget();
        delete item;
    }
    if (const auto& binary = model_.codexBinary()) {
        layout->addWidget(
            new LocationButton(*binary, setupText(setupTexts::codexExecutable), executableLabel_));
    }
    executableLabel_->adjustSize();
}

void CodexSection::refresh() {
    const CodexSectionContent content = CodexSectionContent::make(model_);
    // The folder badge is rebuilt whenever there is or was one, as the executable's place may change.
    const bool hadButton = executableLabel_->layout()->count() > 1;
    if (hadButton || content.codexBinary)
        rebuildExecutableLabel();
    executableValue_->setText(QString::fromStdString(content.executableValue));
    switch_->setOn(content.codexEnabled);
    switch_->setEnabled(content.controlsEnabled);
    add_->setEnabled(content.controlsEnabled);
    connectAll_->setVisible(content.showsConnectAll);
    connectAll_->setEnabled(content.controlsEnabled);
    poll_->setEnabled(content.pollEnabled);
    status_->setText(QString::fromStdString(content.status.value_or(std::string())));
    status_->setVisible(content.status.has_value());

    for (QWidget* row : accountRows_)
        removeRow(row);
    accountRows_.clear();
    int index = 2;
    for (const CodexSectionContent::Row& account : content.rows) {
        auto* row = new QWidget;
        row->setObjectName(QString::fromStdString("codex.account." + account.account.key));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(3);
        lines->addWidget(new AccountNameGroup(
            model_, state_, account.name, account.cardKey, QStringLiteral("Codex"),
            QString::fromStdString(account.account.name), account.account.directory, row));
        lines->addWidget(setupLabel(QString::fromStdString(account.caption), SettingsLook::Font::caption,
                                    SettingsLook::Tone::secondary, true, row));
        layout->addLayout(lines, 1);
        auto* button = new QPushButton(QString::fromStdString(account.buttonTitle), row);
        button->setAccessibleName(QString::fromStdString(account.buttonAccessibleName));
        button->setObjectName(QString::fromStdString(account.buttonIdentifier));
        setSecondary(*button);
        button->setEnabled(content.controlsEnabled);
        const CodexAccounts::Account target = account.account;
        const bool select = !account.selected;
        connect(button, &QPushButton::clicked, this,
                [this, target, select] { model_.setCodexAccount(target, select); });
        layout->addWidget(button, 0, Qt::AlignTop);
        insertRow(index++, row);
        accountRows_.push_back(row);
    }
}

} // namespace brimlow
