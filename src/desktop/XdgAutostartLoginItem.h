#pragma once

#include "desktop/LoginItemService.h"

#include <string>

namespace brimlow {

// The login item as the desktop's autostart entry, "brimlow.desktop" in the user's autostart folder:
// switching on writes the entry (atomically) to start `executable`, switching off removes it. Reading
// follows what a session does at login: an entry that is hidden, switched off for GNOME, without a
// command that parses or not a desktop entry at all does not start anything.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    XdgAutostartLoginItem(std::string executable, std::string entryPath);

    // The running executable and the default entry path.
    static XdgAutostartLoginItem current();

    // "$XDG_CONFIG_HOME/autostart/brimlow.desktop"; "~/.config" when the variable is unset, empty or
    // not an absolute path. Read from the environment at every call.
    static std::string defaultEntryPath();

    // The entry that starts `executable`.
    static std::string entryText(const std::string& executable);

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    const std::string& executable() const noexcept { return executable_; }
    const std::string& entryPath() const noexcept { return entryPath_; }

private:
    std::string executable_;
    std::string entryPath_;
};

} // namespace brimlow
