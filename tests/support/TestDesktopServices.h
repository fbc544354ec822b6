#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVariantMap>

namespace brimlow::testing {

// The desktop's settings portal as the test wants it: answers Read from its table and announces
// changes with SettingChanged, as xdg-desktop-portal does.
class TestSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit TestSettingsPortal(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                            QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~TestSettingsPortal() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }

    void set(const QString& nameSpace, const QString& key, const QVariant& value) {
        values_[{nameSpace, key}] = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        bus_.send(signal);
    }

public slots:
    // Answers a variant holding the value, as the portal's Read does.
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        ++reads;
        const auto found = values_.constFind({nameSpace, key});
        if (found == values_.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("no such setting"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
    }

public:
    // Read calls answered so far; a reader that has read has also subscribed to the changes.
    int reads = 0;

private:
    QDBusConnection bus_;
    QMap<QPair<QString, QString>, QVariant> values_;
};

// The desktop's file-chooser portal as the test wants it: takes OpenFile requests, keeps the last one's
// options, and answers it when the test says so, with a Response on the request object as
// xdg-desktop-portal does.
class TestFileChooserPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    explicit TestFileChooserPortal(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                            QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~TestFileChooserPortal() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }

    // Answers the last request: 0 with the chosen URIs, 1 when the user cancelled.
    void answer(uint response, const QStringList& uris) {
        QDBusMessage signal = QDBusMessage::createSignal(
            request_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
        bus_.send(signal);
    }

public slots:
    QDBusObjectPath OpenFile(const QString& parentWindow, const QString& title, const QVariantMap& options) {
        ++requests;
        lastParentWindow = parentWindow;
        lastTitle = title;
        lastOptions = options;
        QString sender = message().service().mid(1);
        sender.replace(u'.', u'_');
        request_ = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' +
                   options.value(QStringLiteral("handle_token")).toString();
        return QDBusObjectPath(request_);
    }

public:
    int requests = 0;
    QString lastParentWindow;
    QString lastTitle;
    QVariantMap lastOptions;

private:
    QDBusConnection bus_;
    QString request_;
};

// The screensaver's announcement that it started (true) or stopped (false).
inline void announceScreenSaver(QDBusConnection& bus, bool active) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                     QStringLiteral("org.freedesktop.ScreenSaver"),
                                                     QStringLiteral("ActiveChanged"));
    signal << active;
    bus.send(signal);
}

} // namespace brimlow::testing
