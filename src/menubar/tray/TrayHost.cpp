#include "menubar/tray/TrayHost.h"

#include "menubar/tray/StatusNotifierItem.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>

namespace brimlow {

TrayHost::TrayHost(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

bool TrayHost::drawsLabel(const QString& program) {
    // Hosts known to draw the label beside the icon: GNOME Shell's indicator extension and the
    // indicator service that Ayatana and Unity panels show items through.
    static const QStringList labelHosts{
        QStringLiteral("gnome-shell"),
        QStringLiteral("ayatana-indicator-application-service"),
        QStringLiteral("indicator-application-service"),
    };
    return labelHosts.contains(program);
}

QString TrayHost::programOf(quint32 pid) {
    // The first word of the command line names the program; /proc/PID/comm is cut at 15 characters.
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray line = file.read(4096);
    const QByteArray first = line.left(line.indexOf('\0'));
    return QFileInfo(QString::fromLocal8Bit(first)).fileName();
}

void TrayHost::probe() {
    const quint64 generation = ++generation_;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    call << QString::fromLatin1(StatusNotifierItem::watcherService);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // Only the latest question counts.
                if (generation != generation_) {
                    return;
                }
                const QDBusPendingReply<quint32> reply = *finished;
                const QString program = reply.isError() ? QString() : programOf(reply.value());
                emit found(program, drawsLabel(program));
            });
}

} // namespace brimlow
