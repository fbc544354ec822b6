/*
 * Switches the autostart entry on and off. setEnabled either removes the entry, or checks that the
 * executable path fits in one and writes it atomically, and it reports any failure as a
 * LoginItemError. isEnabled reads the file back through DesktopEntry and judges it as a session
 * would at login.
 */
#include "desktop/XdgAutostartLoginItem.h"

#include "connectors/ClaudeCodeSetupCommand.h"
#include "desktop/DesktopEntry.h"
#include "limits/Utf8Scalars.h"
#include "platform/AtomicFile.h"
#include "platform/UserHome.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace brimlow {

namespace {

// The entry is readable by others but written only by its owner.
constexpr mode_t entryMode = 0644;
// Folders made for the entry are private, as the base-directory rules ask of new config folders.
constexpr mode_t folderMode = 0700;

// Entry files are UTF-8 text; the value escapes cover tab, line feed and carriage return only.
bool fitsAnEntry(const std::string& text) {
    bool fits = true;
    // Any negative scalar is refused, as is any control character or DEL other than tab, line feed
    // and carriage return: a path holding 0x01 fails, while one holding a tab fits.
    forEachUtf8Scalar(text, [&](std::int32_t scalar, std::string_view) {
        const bool escapable = scalar == '\t' || scalar == '\n' || scalar == '\r';
        if (scalar < 0 || ((scalar < 0x20 || scalar == 0x7f) && !escapable)) {
            fits = false;
        }
    });
    return fits;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::string executable, std::string entryPath)
    : executable_(std::move(executable)), entryPath_(std::move(entryPath)) {}

XdgAutostartLoginItem XdgAutostartLoginItem::current() {
    return XdgAutostartLoginItem(ClaudeCodeSetup::CommandEnvironment::currentExecutable(),
                                 defaultEntryPath());
}

std::string XdgAutostartLoginItem::defaultEntryPath() {
    return userConfigDirectory() + "/autostart/brimlow.desktop";
}

std::string XdgAutostartLoginItem::entryText(const std::string& executable) {
    // The executable is the only argument of the Exec line, built by execLine.
    return DesktopEntry({
                            {"Type", "Application"},
                            {"Name", "Brimlow"},
                            {"Exec", DesktopEntry::execLine({executable})},
                            {"Terminal", "false"},
                            {"X-GNOME-Autostart-enabled", "true"},
                        })
        .format();
}

bool XdgAutostartLoginItem::isEnabled() const {
    const auto text = readWholeFile(entryPath_);
    if (!text) {
        return false;
    }
    const auto entry = DesktopEntry::parse(*text);
    // Hidden defaults to false and X-GNOME-Autostart-enabled to true, so an entry with neither key
    // counts as enabled.
    if (!entry || entry->boolean("Hidden", false) || !entry->boolean("X-GNOME-Autostart-enabled", true)) {
        return false;
    }
    // A command line that does not parse, or names no program, starts nothing.
    const auto exec = entry->value("Exec");
    const auto arguments = exec ? DesktopEntry::execArguments(*exec) : std::nullopt;
    return arguments && !arguments->empty();
}

void XdgAutostartLoginItem::setEnabled(bool enabled) {
    if (!enabled) {
        // A file that is already gone counts as switched off, so switching off twice does not
        // throw.
        if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT) {
            throw LoginItemError("자동 시작 파일을 지우지 못했어요 (" + entryPath_ + ": " +
                                 std::strerror(errno) + ")");
        }
        return;
    }
    // Checked before any folder or file is made, so an unusable path leaves the disk untouched.
    if (executable_.empty() || !fitsAnEntry(executable_)) {
        throw LoginItemError("실행 파일의 경로를 자동 시작 파일에 쓸 수 없어요.");
    }
    try {
        // The parent folder is made with the private mode before the entry is written; a
        // system_error from either step becomes a LoginItemError.
        createDirectories(std::filesystem::path(entryPath_).parent_path().string(), folderMode);
        writeFileAtomically(entryPath_, entryText(executable_), entryMode);
    } catch (const std::system_error& error) {
        throw LoginItemError(std::string("자동 시작 파일을 저장하지 못했어요 (") + error.what() + ")");
    }
}

} // namespace brimlow
