#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brimlow {

class SettingsStore;

// The user's appearance setting for the windows and the popover: follow the desktop, always light,
// or always dark.
class AppTheme {
public:
    enum Value : std::uint8_t { system, light, dark };

    constexpr AppTheme(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // In the order the settings window offers them.
    static constexpr std::array<Value, 3> allCases{system, light, dark};

    // "system", "light" or "dark": the stored form.
    std::string_view rawValue() const;
    static std::optional<AppTheme> fromRawValue(std::string_view raw);

    // "시스템 설정", "라이트" or "다크".
    std::string_view title() const;

    // The theme kept under "appTheme": exactly "light" or "dark" give those; anything else, a missing
    // value or a value that is not a text gives `system`.
    static AppTheme stored(const SettingsStore& settings);

    // Whether a window should be forced into a light or dark look: nothing for `system` (the window
    // follows the desktop), else true for `dark`.
    std::optional<bool> windowIsDark() const;

    // Whether the popover draws dark: `light` and `dark` decide alone; `system` follows the desktop's
    // current colour scheme (`desktopIsDark`).
    bool popoverIsDark(bool desktopIsDark) const;

private:
    Value value_;
};

} // namespace brimlow
