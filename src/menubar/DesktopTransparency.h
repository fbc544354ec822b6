#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QVariant>
#include <optional>

namespace brimlow {

// Whether windows may be see-through: a compositor must draw them, and the user must not have asked for
// more contrast. The request is read from the desktop's settings portal (org.freedesktop.portal.Settings):
// the standard "org.freedesktop.appearance" key "contrast" (1: higher contrast) and GNOME's
// "org.gnome.desktop.a11y.interface" key "high-contrast"; either one asks for opaque surfaces. Both are
// followed through the portal's SettingChanged signal. No portal (or no bus) means no request.
class DesktopTransparency : public QObject {
    Q_OBJECT

public:
    explicit DesktopTransparency(QObject* parent = nullptr);

    // A compositor draws the windows: always on Wayland; on X11 when the screen's compositing-manager
    // selection has an owner; never on the offscreen and other platforms.
    bool compositing() const noexcept { return compositing_; }
    // The user asked for reduced transparency (higher contrast).
    bool reducedTransparency() const noexcept { return contrast_ || highContrast_; }

    // What the portal values mean, for tests: a value of "contrast" and one of "high-contrast", either
    // possibly absent.
    static bool reducesTransparency(const std::optional<QVariant>& contrast,
                                    const std::optional<QVariant>& highContrast) noexcept;

signals:
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    static bool compositorRunning();
    void readPortal();

    bool compositing_ = false;
    bool contrast_ = false;
    bool highContrast_ = false;
};

} // namespace brimlow
