/*
 * Maps each theme to its stored text and its Korean title, reads the stored setting with `system`
 * as fallback, and turns the theme into a forced window look or a popover look.
 */
#include "model/AppTheme.h"

#include "platform/SettingsKeys.h"

namespace brimlow {

std::string_view AppTheme::rawValue() const {
    switch (value_) {
    case light:
        return "light";
    case dark:
        return "dark";
    case system:
        break;
    }
    // `system` and any value outside the switch both give "system".
    return "system";
}

std::optional<AppTheme> AppTheme::fromRawValue(std::string_view raw) {
    // An exact match against each rawValue in allCases, so "Dark" gives nothing.
    for (const Value value : allCases) {
        if (AppTheme(value).rawValue() == raw) {
            return AppTheme(value);
        }
    }
    return std::nullopt;
}

std::string_view AppTheme::title() const {
    switch (value_) {
    case light:
        return "라이트";
    case dark:
        return "다크";
    case system:
        break;
    }
    return "시스템 설정";
}

AppTheme AppTheme::stored(const SettingsStore& settings) {
    return fromRawValue(settingKeys::appTheme.read(settings)).value_or(system);
}

std::optional<bool> AppTheme::windowIsDark() const {
    if (value_ == system) {
        return std::nullopt;
    }
    return value_ == dark;
}

bool AppTheme::popoverIsDark(bool desktopIsDark) const {
    // `light` gives false whatever the desktop; `system` with a dark desktop gives true.
    return windowIsDark().value_or(desktopIsDark);
}

} // namespace brimlow
