#pragma once

#include "settings/SetupSection.h"
#include "settings/SetupUpdater.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace brimlow {

class HelperModel;
class SetupSwitch;

// "일반": theme, what percentages count, the recent-usage period, opening at login, automatic
// updates and the version with "지금 확인". Without a working updater the update controls are
// disabled and the help says why: this build does not update itself, a copy installed into a shared
// folder is updated the way it was installed, or the updater refused the copy's folder (in its words).
class GeneralSection : public SetupSection {
    Q_OBJECT

public:
    GeneralSection(HelperModel& model, SetupUpdater updater, QWidget* parent = nullptr);

    // The help text for updates that are available, or unavailable for the reason given; `refusal`:
    // the updater's own sentence for a folder it refused.
    static QString helpText(SetupUpdater::Availability updates, const QString& refusal = {});

    QComboBox* themePicker() const noexcept { return theme_; }
    QComboBox* displayPicker() const noexcept { return display_; }
    QComboBox* periodPicker() const noexcept { return period_; }
    SetupSwitch* loginSwitch() const noexcept { return login_; }
    SetupSwitch* updatesSwitch() const noexcept { return updates_; }
    QLabel* versionLabel() const noexcept { return version_; }
    QPushButton* checkButton() const noexcept { return check_; }

private:
    void refresh();

    HelperModel& model_;
    SetupUpdater updater_;
    QComboBox* theme_;
    QComboBox* display_;
    QComboBox* period_;
    SetupSwitch* login_;
    SetupSwitch* updates_;
    QLabel* version_;
    QPushButton* check_;
};

} // namespace brimlow
