/*
 * Shows one Claude Code account as a name group, a status label and a disconnect button, and keeps
 * a copy of the row content it last showed. AccountRowList asks shows() whether the row still
 * stands for an incoming row, then calls update() to refresh it in place; the disconnect click
 * reads that stored copy.
 */
#include "settings/ClaudeAccountRow.h"

#include "model/HelperModel.h"
#include "settings/AccountNameGroup.h"
#include "settings/SetupLabels.h"
#include "settings/SetupTexts.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace brimlow {

ClaudeAccountRow::ClaudeAccountRow(HelperModel& model, SetupViewState& state,
                                   const ClaudeCodeSectionContent::Row& content, bool enabled,
                                   QWidget* parent)
    : QWidget(parent), model_(model), content_(content) {
    setObjectName(QString::fromStdString("claude.account." + content.account.key()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    name_ =
        new AccountNameGroup(model, state, content.name, content.cardKey, QStringLiteral("Claude"),
                             QString::fromStdString(content.displayName), content.account.directory, this);
    layout->addWidget(name_, 1);
    status_ = new StatusLabel(this);
    layout->addWidget(status_);
    disconnect_ = new QPushButton(setupText(setupTexts::disconnect), this);
    setSecondary(*disconnect_);
    // The click acts on the account as the row shows it at that moment.
    connect(disconnect_, &QPushButton::clicked, this, [this] { model_.disconnectClaude(content_.account); });
    layout->addWidget(disconnect_);
    update(content, enabled);
}

bool ClaudeAccountRow::shows(const ClaudeCodeSectionContent::Row& content) const {
    // Any difference in folder, manual flag, card key or default name makes the list replace the
    // row instead of updating it.
    return content.account.directory == content_.account.directory &&
           content.account.isManual == content_.account.isManual && content.cardKey == content_.cardKey &&
           content.displayName == content_.displayName;
}

void ClaudeAccountRow::update(const ClaudeCodeSectionContent::Row& content, bool enabled) {
    // An empty status text marks the first update, from the constructor, when the label must be
    // filled even though content equals content_.
    const bool first = status_->text().isEmpty();
    if (first || content.status != content_.status || content.symbol != content_.symbol ||
        content.tone != content_.tone)
        status_->setStatus(QString::fromStdString(content.status), content.symbol, content.tone);
    // Stored only after the comparison above, which needs the previous content.
    content_ = content;
    name_->setName(content.name);
    disconnect_->setVisible(content.showsDisconnect);
    disconnect_->setEnabled(enabled);
}

} // namespace brimlow
