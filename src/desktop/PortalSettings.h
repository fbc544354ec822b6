#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

namespace brimlow {

// The desktop's appearance settings as the settings portal (org.freedesktop.portal.Settings) tells
// them: the colour scheme, whether animations are wanted and whether the user asked for more contrast
// (the standard "org.freedesktop.appearance" key "contrast", 1 for higher contrast, or GNOME's
// "org.gnome.desktop.a11y.interface" key "high-contrast"; either one asks for opaque surfaces). Read
// without blocking and followed through the portal's SettingChanged signal: until the portal answers,
// and when there is none, nothing is known and the defaults hold. One per process is enough.
class PortalSettings : public QObject {
    Q_OBJECT
public:
    explicit PortalSettings(QDBusConnection bus, QObject* parent = nullptr);

    // Dark (true) or light (false) as the user chose; absent with no preference or no portal.
    std::optional<bool> prefersDark() const { return prefersDark_; }
    // The user asked for less motion (animations switched off).
    bool reduceMotion() const { return reduceMotion_; }
    // The user asked for reduced transparency (higher contrast).
    bool reducedTransparency() const { return contrast_ || highContrast_; }

    // The portal's colour-scheme value: 1 asks for dark, 2 for light, anything else for no preference.
    static std::optional<bool> darkFromColorScheme(uint value);
    // Whether a value of "contrast" and one of "high-contrast", either possibly absent, ask for reduced
    // transparency.
    static bool reducesTransparency(const std::optional<QVariant>& contrast,
                                    const std::optional<QVariant>& highContrast);

signals:
    void colorSchemeChanged();
    void reduceMotionChanged();
    void reducedTransparencyChanged();

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& nameSpace, const QString& key);
    void apply(const QString& nameSpace, const QString& key, const QVariant& value);

    QDBusConnection bus_;
    std::optional<bool> prefersDark_;
    bool reduceMotion_ = false;
    bool contrast_ = false;
    bool highContrast_ = false;
};

} // namespace brimlow
