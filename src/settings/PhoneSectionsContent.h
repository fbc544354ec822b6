#pragma once

#include "settings/SettingsLook.h"

#include <string>

namespace brimlow {

class HelperModel;

// What the two phone sections show for the publishers' current states.
struct PhoneSectionsContent {
    bool iPhoneOn = false;
    bool iPhoneSwitchEnabled = true;
    std::string iPhoneStatus;
    SettingsLook::Tone iPhoneTone = SettingsLook::Tone::secondary;
    std::string androidStatus;
    SettingsLook::Tone androidTone = SettingsLook::Tone::secondary;
    bool showLinkEnabled = true;

    static PhoneSectionsContent make(const HelperModel& model);
};

} // namespace brimlow
