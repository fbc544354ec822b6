#pragma once

#include "settings/SetupSection.h"

class QLabel;

namespace brimlow {

class HelperModel;
class SetupSwitch;

// "iPhone으로 보내기": the switch that turns iPhone publishing on and off and the publisher's status.
class IPhoneSection : public SetupSection {
    Q_OBJECT

public:
    IPhoneSection(HelperModel& model, QWidget* parent = nullptr);

    SetupSwitch* publishSwitch() const noexcept { return switch_; }
    QLabel* statusValue() const noexcept { return status_; }

private:
    void refresh();

    HelperModel& model_;
    SetupSwitch* switch_;
    QLabel* status_;
};

} // namespace brimlow
