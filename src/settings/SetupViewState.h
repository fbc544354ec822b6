#pragma once

#include "menubar/UsageNameEditor.h"
#include "settings/AccountFolderKind.h"

#include <QObject>
#include <QString>

#include <optional>

namespace brimlow {

// The view state that the settings window's sections and sheets share. Lives as long as the
// window's content; nothing of it is persisted. Each setter emits its signal only on a change.
class SetupViewState : public QObject {
    Q_OBJECT

public:
    explicit SetupViewState(QObject* parent = nullptr) : QObject(parent) {}

    bool confirmingRemoval() const noexcept { return confirmingRemoval_; }
    const std::optional<AccountFolderKind>& addingFolder() const noexcept { return addingFolder_; }
    // The account whose rename popover is open.
    const std::optional<UsageNameTarget>& naming() const noexcept { return naming_; }
    const std::optional<QString>& draggingCard() const noexcept { return draggingCard_; }
    bool showingPhoneLink() const noexcept { return showingPhoneLink_; }

    void setConfirmingRemoval(bool value);
    void setAddingFolder(std::optional<AccountFolderKind> value);
    void setNaming(std::optional<UsageNameTarget> value);
    void setDraggingCard(std::optional<QString> value);
    void setShowingPhoneLink(bool value);

signals:
    void confirmingRemovalChanged();
    void addingFolderChanged();
    void namingChanged();
    void draggingCardChanged();
    void showingPhoneLinkChanged();

private:
    bool confirmingRemoval_ = false;
    std::optional<AccountFolderKind> addingFolder_;
    std::optional<UsageNameTarget> naming_;
    std::optional<QString> draggingCard_;
    bool showingPhoneLink_ = false;
};

} // namespace brimlow
