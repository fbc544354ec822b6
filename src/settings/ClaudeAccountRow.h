#pragma once

#include "settings/ClaudeCodeSectionContent.h"

#include <QWidget>

class QPushButton;

namespace brimlow {

class AccountNameGroup;
class HelperModel;
class SetupViewState;
class StatusLabel;

// One Claude Code folder in the Claude Code section: its name with the rename and folder badges, its
// connection state and, while it is connected, "해제". The section keeps the row while the account
// stays and updates it in place, so an open rename editor and the keyboard focus live through model
// changes.
class ClaudeAccountRow : public QWidget {
    Q_OBJECT

public:
    ClaudeAccountRow(HelperModel& model, SetupViewState& state, const ClaudeCodeSectionContent::Row& content,
                     bool enabled, QWidget* parent = nullptr);

    // Whether the row stands for the same account (folder, key and name), so that it can show `content`.
    bool shows(const ClaudeCodeSectionContent::Row& content) const;
    // Shows what changed: the name, the state and the disconnect button.
    void update(const ClaudeCodeSectionContent::Row& content, bool enabled);

    AccountNameGroup* nameGroup() const noexcept { return name_; }
    StatusLabel* status() const noexcept { return status_; }
    QPushButton* disconnectButton() const noexcept { return disconnect_; }

private:
    HelperModel& model_;
    ClaudeCodeSectionContent::Row content_;
    AccountNameGroup* name_;
    StatusLabel* status_;
    QPushButton* disconnect_;
};

} // namespace brimlow
