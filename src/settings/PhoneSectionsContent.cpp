/*
 * Reads the model's iPhone and Android publishers into plain values for the phone sections, so the
 * widgets only copy them.
 */
#include "settings/PhoneSectionsContent.h"

#include "model/HelperModel.h"

namespace brimlow {

PhoneSectionsContent PhoneSectionsContent::make(const HelperModel& model) {
    using Tone = SettingsLook::Tone;
    PhoneSectionsContent content;
    const CloudPublisher& cloud = model.iPhonePublisher();
    const CloudPublisher::State::Kind cloudKind = cloud.state().kind();
    content.iPhoneOn = cloud.isEnabled();
    // The switch is locked while everything is being removed, while the cloud publisher is
    // removing, or when the service is unavailable.
    content.iPhoneSwitchEnabled =
        !model.isRemoving() && !cloud.isRemoving() && cloudKind != CloudPublisher::State::Kind::unavailable;
    content.iPhoneStatus = cloud.state().text();
    // Failures and a missing account show in orange, and other states in the secondary tone; the
    // Android tone below uses the same rule.
    content.iPhoneTone = cloudKind == CloudPublisher::State::Kind::failed ||
                                 cloudKind == CloudPublisher::State::Kind::noAccount
                             ? Tone::orange
                             : Tone::secondary;
    const PhoneLinkPublisher& phone = model.androidPublisher();
    const PhoneLinkPublisher::State::Kind phoneKind = phone.state().kind();
    content.androidStatus = phone.state().text();
    content.androidTone = phoneKind == PhoneLinkPublisher::State::Kind::failed ||
                                  phoneKind == PhoneLinkPublisher::State::Kind::noAccount
                              ? Tone::orange
                              : Tone::secondary;
    content.showLinkEnabled = !model.isRemoving();
    return content;
}

} // namespace brimlow
