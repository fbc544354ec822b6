/*
 * Shows one Codex account as a name group above a caption, with a connect or disconnect button at
 * the top right, and keeps the row content it last showed. AccountRowList keeps the row while
 * shows() matches the account and card key, calling update() to change the caption, button title,
 * spoken name and enablement in place.
 */
#include "settings/CodexAccountRow.h"

#include "model/HelperModel.h"
#include "settings/AccountNameGroup.h"
#include "settings/SetupLabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimlow {

CodexAccountRow::CodexAccountRow(HelperModel& model, SetupViewState& state,
                                 const CodexSectionContent::Row& content, bool enabled, QWidget* parent)
    : QWidget(parent), model_(model), content_(content) {
    setObjectName(QString::fromStdString("codex.account." + content.account.key));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    name_ =
        new AccountNameGroup(model, state, content.name, content.cardKey, QStringLiteral("Codex"),
                             QString::fromStdString(content.account.name), content.account.directory, this);
    lines->addWidget(name_);
    caption_ = setupLabel(QString::fromStdString(content.caption), SettingsLook::Font::caption,
                          SettingsLook::Tone::secondary, true, this);
    lines->addWidget(caption_);
    layout->addLayout(lines, 1);
    button_ = new QPushButton(this);
    button_->setObjectName(QString::fromStdString(content.buttonIdentifier));
    setSecondary(*button_);
    // The click acts on what the row shows at that moment, not on what it showed when it was made.
    connect(button_, &QPushButton::clicked, this,
            [this] { model_.setCodexAccount(content_.account, !content_.selected); });
    layout->addWidget(button_, 0, Qt::AlignTop);
    update(content, enabled);
}

bool CodexAccountRow::shows(const CodexSectionContent::Row& content) const {
    // The name, caption and button texts may change freely; only a different account or card key
    // makes the list replace the row.
    return content.account == content_.account && content.cardKey == content_.cardKey;
}

void CodexAccountRow::update(const CodexSectionContent::Row& content, bool enabled) {
    // Stored first because nothing here compares with the old content; the button's click reads
    // it, so a selected account is deselected and any other is selected.
    content_ = content;
    name_->setName(content.name);
    const QString caption = QString::fromStdString(content.caption);
    // Each text is set only when it differs, sparing a relayout when a refresh brings no change.
    if (caption_->text() != caption)
        caption_->setText(caption);
    const QString title = QString::fromStdString(content.buttonTitle);
    if (button_->text() != title)
        button_->setText(title);
    const QString spoken = QString::fromStdString(content.buttonAccessibleName);
    if (button_->accessibleName() != spoken)
        button_->setAccessibleName(spoken);
    button_->setEnabled(enabled);
}

} // namespace brimlow
