/*
 * Keeps the desktop's colour scheme, motion and contrast choices from the settings portal. The
 * constructor subscribes to SettingChanged and then sends one asynchronous Read per key. Read
 * answers and change signals both pass through unwrap into apply, which matches the four known
 * namespace and key pairs, updates the field and emits the matching signal only when the result
 * differs. Unknown keys and failed reads change nothing.
 */
#include "desktop/PortalSettings.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace brimlow {

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
const QString contrastKey = QStringLiteral("contrast");
const QString a11yNamespace = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString highContrastKey = QStringLiteral("high-contrast");

// Read answers a variant holding the value, older portals a variant holding a variant of it.
QVariant unwrap(QVariant value) {
    // Strips every level of QDBusVariant wrapping, however deep, so apply sees the bare uint or
    // bool.
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

bool contrastRequested(const std::optional<QVariant>& contrast) {
    // Only an integer type counts, and only the value 1: a uint or int 1 asks for contrast, while
    // 0, 2, a string or an absent value do not.
    if (!contrast || (contrast->typeId() != QMetaType::UInt && contrast->typeId() != QMetaType::Int)) {
        return false;
    }
    return contrast->toUInt() == 1;
}

bool highContrastRequested(const std::optional<QVariant>& highContrast) {
    // Only a real bool true counts; an integer 1 is refused here.
    return highContrast && highContrast->typeId() == QMetaType::Bool && highContrast->toBool();
}

} // namespace

PortalSettings::PortalSettings(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    // Without a bus nothing is subscribed or read, so prefersDark stays absent and every flag
    // stays false.
    if (!bus_.isConnected()) {
        return;
    }
    // QtDBus fills its table of built-in types on first use; until then it refuses a slot taking a
    // QDBusVariant, and the subscription would fail silently.
    QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusVariant>());
    const bool subscribed =
        bus_.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                     QString::fromLatin1(settingsInterface), QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // A failed subscription is only logged; the reads below still fetch the current values once.
    if (!subscribed) {
        qWarning("brimlow: cannot follow the desktop's appearance settings: %s",
                 qPrintable(bus_.lastError().message()));
    }
    // Each key is read once, after the subscription, so later changes come through
    // onSettingChanged.
    read(appearanceNamespace, colorSchemeKey);
    read(interfaceNamespace, animationsKey);
    read(appearanceNamespace, contrastKey);
    read(a11yNamespace, highContrastKey);
}

std::optional<bool> PortalSettings::darkFromColorScheme(uint value) {
    switch (value) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

bool PortalSettings::reducesTransparency(const std::optional<QVariant>& contrast,
                                         const std::optional<QVariant>& highContrast) {
    // True when either value asks for it: contrast 0 with high-contrast true gives true, and two
    // absent values give false.
    return contrastRequested(contrast) || highContrastRequested(highContrast);
}

void PortalSettings::read(const QString& nameSpace, const QString& key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                                       QString::fromLatin1(settingsInterface), QStringLiteral("Read"));
    call << nameSpace << key;
    // The watcher belongs to this object and deletes itself when finished. The lambda copies
    // nameSpace and key because the caller's references end with this call.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, nameSpace, key](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                QDBusPendingReply<QDBusVariant> reply = *w;
                // An error reply, such as no portal or an unknown key, is dropped, and the field
                // keeps its default.
                if (!reply.isError()) {
                    apply(nameSpace, key, unwrap(reply.argumentAt(0)));
                }
            });
}

void PortalSettings::onSettingChanged(const QString& nameSpace, const QString& key,
                                      const QDBusVariant& value) {
    apply(nameSpace, key, unwrap(value.variant()));
}

void PortalSettings::apply(const QString& nameSpace, const QString& key, const QVariant& value) {
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        // A value that does not convert to uint counts as no preference: 1 gives dark, 2 light,
        // and 0 or a failed conversion gives absent.
        const std::optional<bool> dark = ok ? darkFromColorScheme(scheme) : std::nullopt;
        if (dark != prefersDark_) {
            prefersDark_ = dark;
            emit colorSchemeChanged();
        }
    } else if (nameSpace == interfaceNamespace && key == animationsKey) {
        // A value that is not a bool is ignored, and the previous setting stays.
        if (value.userType() != QMetaType::Bool) {
            return;
        }
        const bool reduce = !value.toBool();
        if (reduce != reduceMotion_) {
            reduceMotion_ = reduce;
            emit reduceMotionChanged();
        }
    } else if ((nameSpace == appearanceNamespace && key == contrastKey) ||
               (nameSpace == a11yNamespace && key == highContrastKey)) {
        // The signal follows the combined flag, not either key: with high-contrast already true,
        // contrast turning to 1 changes nothing visible and emits nothing.
        const bool before = reducedTransparency();
        if (key == contrastKey) {
            contrast_ = contrastRequested(value);
        } else {
            highContrast_ = highContrastRequested(value);
        }
        if (reducedTransparency() != before) {
            emit reducedTransparencyChanged();
        }
    }
}

} // namespace brimlow
