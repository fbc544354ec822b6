#pragma once

#include "menubar/UsageNameEditor.h"

#include <QAbstractButton>
#include <QPointer>

#include <string>

namespace brimlow {

class HelperModel;
class SetupViewState;

// The pencil after an account's name in the Claude Code and Codex rows. Pressing it names the account
// in the window's shared rename state; the button whose card key that names shows the name editor
// in a popup below itself, so one editor at most is open in the window. Closing the editor clears the
// shared state; saving goes through the model.
class AccountRenameButton : public QAbstractButton {
    Q_OBJECT

public:
    // `providerLabel` is "Claude" or "Codex"; `defaultName` is the account's own name.
    AccountRenameButton(HelperModel& model, SetupViewState& state, std::string cardKey,
                        const QString& providerLabel, const QString& defaultName, QWidget* parent = nullptr);
    ~AccountRenameButton() override;

    const std::string& cardKey() const noexcept { return cardKey_; }
    // The open editor, if this button's is open.
    UsageNameEditor* editor() const noexcept { return editor_; }

    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void openEditor();

    HelperModel& model_;
    SetupViewState& state_;
    std::string cardKey_;
    QString original_;
    QPointer<UsageNameEditor> editor_;
};

} // namespace brimlow
