#pragma once

#include "settings/AccountRowList.h"
#include "settings/CodexSectionContent.h"
#include "settings/SetupSection.h"

class QLabel;
class QPushButton;

namespace brimlow {

class CodexAccountRow;
class HelperModel;
class SetupSwitch;
class SetupViewState;

// The second section: whether codex was found, the five-minute checks, one row per Codex folder with
// its connect or disconnect button, "계정 추가", "Codex 연결", "지금 새로 받기" and the poll's status.
class CodexSection : public SetupSection {
    Q_OBJECT

public:
    CodexSection(HelperModel& model, SetupViewState& state, QWidget* parent = nullptr);

    QLabel* executableValue() const noexcept { return executableValue_; }
    SetupSwitch* checksSwitch() const noexcept { return switch_; }
    QPushButton* addButton() const noexcept { return add_; }
    QPushButton* connectAllButton() const noexcept { return connectAll_; }
    QPushButton* pollButton() const noexcept { return poll_; }
    QLabel* statusLine() const noexcept { return status_; }
    const std::vector<QWidget*>& accountRows() const noexcept { return accountRows_.rows(); }

private:
    // The account rows follow the executable's row and the switch.
    static constexpr int firstAccountRow = 2;

    void refresh();
    void rebuildExecutableLabel();

    HelperModel& model_;
    SetupViewState& state_;
    QWidget* executableLabel_;
    QLabel* executableValue_;
    SetupSwitch* switch_;
    QPushButton* add_;
    QPushButton* connectAll_;
    QPushButton* poll_;
    QLabel* status_;
    AccountRowList<CodexAccountRow, CodexSectionContent::Row> accountRows_;
};

} // namespace brimlow
