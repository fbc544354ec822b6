#pragma once

#include "settings/CodexSectionContent.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace brimlow {

class AccountNameGroup;
class HelperModel;
class SetupViewState;

// One Codex folder in the Codex section: its name with the rename and folder badges, the caption
// below it and the connect or disconnect button. The section keeps the row while the account stays and
// updates it in place, so an open rename editor and the keyboard focus live through model changes.
class CodexAccountRow : public QWidget {
    Q_OBJECT

public:
    CodexAccountRow(HelperModel& model, SetupViewState& state, const CodexSectionContent::Row& content,
                    bool enabled, QWidget* parent = nullptr);

    // Whether the row stands for the same account (folder and key), so that it can show `content`.
    bool shows(const CodexSectionContent::Row& content) const;
    // Shows what changed: the name, the caption, the button's title and whether controls are usable.
    void update(const CodexSectionContent::Row& content, bool enabled);

    AccountNameGroup* nameGroup() const noexcept { return name_; }
    QLabel* caption() const noexcept { return caption_; }
    QPushButton* connectionButton() const noexcept { return button_; }

private:
    HelperModel& model_;
    CodexSectionContent::Row content_;
    AccountNameGroup* name_;
    QLabel* caption_;
    QPushButton* button_;
};

} // namespace brimlow
