#pragma once

#include "settings/SetupSection.h"

class QLabel;
class QPushButton;

namespace brimlow {

class HelperModel;
class SetupViewState;

// "안드로이드 연결": the Android publisher's status and "QR 보기", which opens the link sheet.
class AndroidSection : public SetupSection {
    Q_OBJECT

public:
    AndroidSection(HelperModel& model, SetupViewState& state, QWidget* parent = nullptr);

    QLabel* statusLine() const noexcept { return status_; }
    QPushButton* showButton() const noexcept { return show_; }

private:
    void refresh();

    HelperModel& model_;
    QLabel* status_;
    QPushButton* show_;
};

} // namespace brimlow
