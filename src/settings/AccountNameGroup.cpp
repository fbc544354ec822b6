/*
 * Lays out an account's name label, then a rename pencil and, when the account has a folder, a
 * location badge, in one margin-free horizontal row. Only the label's text changes after
 * construction: setName swaps it while the buttons, and any editor the pencil has open, stay as
 * they were.
 */
#include "settings/AccountNameGroup.h"

#include "menubar/LineLabel.h"
#include "menubar/ViewAppearance.h"
#include "settings/AccountRenameButton.h"
#include "settings/LocationButton.h"
#include "settings/SettingsLook.h"

#include <QHBoxLayout>

namespace brimlow {

AccountNameGroup::AccountNameGroup(HelperModel& model, SetupViewState& state, const std::string& name,
                                   std::string cardKey, const QString& providerLabel,
                                   const QString& defaultName,
                                   const std::optional<std::filesystem::path>& folder, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    name_ = new LineLabel(this);
    name_->setText(QString::fromStdString(name), SettingsLook::font(SettingsLook::Font::body), labelColor);
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(name_, 0, Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    rename_ = new AccountRenameButton(model, state, std::move(cardKey), providerLabel, defaultName, this);
    buttons->addWidget(rename_);
    // Without a folder no badge is made and location_ stays null, so locationButton() can return
    // nullptr.
    if (folder) {
        location_ = new LocationButton(*folder, providerLabel + QLatin1Char(' ') + defaultName, this);
        buttons->addWidget(location_);
    }
    layout->addLayout(buttons);
    // The trailing stretch keeps the label and buttons packed at the left however wide the group
    // grows.
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AccountNameGroup::setName(const std::string& name) {
    const QString text = QString::fromStdString(name);
    // Setting the text only when it differs avoids a needless relayout on every model refresh.
    if (name_->text() != text)
        name_->setText(text, SettingsLook::font(SettingsLook::Font::body), labelColor);
}

QString AccountNameGroup::name() const {
    return name_->text();
}

} // namespace brimlow
