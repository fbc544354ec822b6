#include "menubar/tray/TrayHost.h"

#include "menubar/tray/StatusNotifierItem.h"

#include <QFile>
#include <QFileInfo>
#include <systemd/sd-bus.h>

namespace brimlow {

TrayHost::TrayHost(MainLoopBus& bus, QObject* parent) : QObject(parent), bus_(bus) {}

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
    question_ = bus_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", {StatusNotifierItem::watcherService},
                          [this](sd_bus_message* reply) {
                              std::uint32_t pid = 0;
                              const bool known = !MainLoopBus::isError(reply) &&
                                                 sd_bus_message_read_basic(reply, 'u', &pid) > 0;
                              const QString program = known ? programOf(pid) : QString();
                              emit found(program, drawsLabel(program));
                          });
    if (!question_) {
        emit found(QString(), false);
    }
}

} // namespace brimlow
