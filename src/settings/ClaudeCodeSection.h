#pragma once

#include "settings/AccountRowList.h"
#include "settings/ClaudeCodeSectionContent.h"
#include "settings/SetupSection.h"

class QLabel;
class QPushButton;

namespace brimlow {

class ClaudeAccountRow;
class HelperModel;
class SetupViewState;

// The first section: the Claude Code folders with their connection states, "해제" per connected
// account, "계정 추가" for a folder elsewhere and "Claude Code 연결" for every found account.
class ClaudeCodeSection : public SetupSection {
    Q_OBJECT

public:
    ClaudeCodeSection(HelperModel& model, SetupViewState& state, QWidget* parent = nullptr);

    QLabel* emptyMessage() const noexcept { return empty_; }
    QLabel* repairNotice() const noexcept { return repair_; }
    QPushButton* addButton() const noexcept { return add_; }
    QPushButton* connectAllButton() const noexcept { return connectAll_; }
    const std::vector<QWidget*>& accountRows() const noexcept { return accountRows_.rows(); }

private:
    // The account rows follow the footnote and the empty message.
    static constexpr int firstAccountRow = 2;

    void refresh();

    HelperModel& model_;
    SetupViewState& state_;
    QLabel* empty_;
    QLabel* repair_;
    QPushButton* add_;
    QPushButton* connectAll_;
    AccountRowList<ClaudeAccountRow, ClaudeCodeSectionContent::Row> accountRows_;
};

} // namespace brimlow
