#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <optional>

namespace brimlow {

// The desktop's appearance settings as the settings portal (org.freedesktop.portal.Settings) tells
// them: the colour scheme and whether animations are wanted. Read without blocking: until the portal
// answers, and when there is none, nothing is known and the defaults hold.
class PortalSettings : public QObject {
    Q_OBJECT
public:
    explicit PortalSettings(QDBusConnection bus, QObject* parent = nullptr);

    // Dark (true) or light (false) as the user chose; absent with no preference or no portal.
    std::optional<bool> prefersDark() const { return prefersDark_; }
    // The user asked for less motion (animations switched off).
    bool reduceMotion() const { return reduceMotion_; }

    // The portal's colour-scheme value: 1 asks for dark, 2 for light, anything else for no preference.
    static std::optional<bool> darkFromColorScheme(uint value);

signals:
    void colorSchemeChanged();
    void reduceMotionChanged();

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& nameSpace, const QString& key);
    void apply(const QString& nameSpace, const QString& key, const QVariant& value);

    QDBusConnection bus_;
    std::optional<bool> prefersDark_;
    bool reduceMotion_ = false;
};

} // namespace brimlow
