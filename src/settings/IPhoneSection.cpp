/*
 * Builds the iPhone section: one switch and a status row. Toggling starts the model's cloud
 * coroutine; the section never sets the switch itself. `refresh` rebuilds every shown value from a
 * fresh `PhoneSectionsContent`. It runs on any change to the publisher's state, enabled or
 * removing flags, and on the model's removing flag.
 */
#include "settings/IPhoneSection.h"

#include "model/HelperModel.h"
#include "settings/PhoneSectionsContent.h"
#include "settings/SetupLabels.h"
#include "settings/SetupRow.h"
#include "settings/SetupSwitch.h"
#include "settings/SetupTexts.h"

#include <qcoro/qcorotask.h>

namespace brimlow {

namespace {

// The switch's work runs on after the window closes; nothing keeps its handle.
QCoro::Task<void> setCloudEnabled(HelperModel* model, bool enabled) {
    // Takes the model by pointer rather than through the section, so the coroutine does not depend
    // on the section still existing when it resumes.
    co_await model->setCloudEnabled(enabled);
}

} // namespace

IPhoneSection::IPhoneSection(HelperModel& model, QWidget* parent)
    : SetupSection(setupText(setupTexts::iPhoneTitle), setupText(setupTexts::iPhoneHelp), parent),
      model_(model) {
    switch_ = new SetupSwitch(setupText(setupTexts::iPhoneTitle));
    // The returned task is dropped. The switch settles to the model's state on the next refresh,
    // triggered by the publisher's signals.
    connect(switch_, &SetupSwitch::toggledByUser, this, [this](bool on) { setCloudEnabled(&model_, on); });
    addRow(switch_);
    status_ = setupLabel(QString(), SettingsLook::Font::body, SettingsLook::Tone::secondary, false);
    addRow(new SetupRow(setupText(setupTexts::iPhoneStatus), status_));
    CloudPublisher& cloud = model_.iPhonePublisher();
    connect(&cloud, &CloudPublisher::stateChanged, this, &IPhoneSection::refresh);
    connect(&cloud, &CloudPublisher::isEnabledChanged, this, &IPhoneSection::refresh);
    connect(&cloud, &CloudPublisher::isRemovingChanged, this, &IPhoneSection::refresh);
    connect(&model_, &HelperModel::isRemovingChanged, this, &IPhoneSection::refresh);
    refresh();
}

void IPhoneSection::refresh() {
    // Every shown value comes from one snapshot of the model.
    const PhoneSectionsContent content = PhoneSectionsContent::make(model_);
    switch_->setOn(content.iPhoneOn);
    switch_->setEnabled(content.iPhoneSwitchEnabled);
    status_->setText(QString::fromStdString(content.iPhoneStatus));
    setTone(*status_, content.iPhoneTone);
}

} // namespace brimlow
