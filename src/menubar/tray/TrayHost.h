#pragma once

#include "desktop/MainLoopBus.h"

#include <QObject>
#include <QString>

namespace brimlow {

// Which program hosts the tray, asked of the bus: the process that owns the StatusNotifierWatcher
// name. Only some hosts draw an item's label beside its icon; the others need the percentage drawn.
class TrayHost : public QObject {
    Q_OBJECT
public:
    explicit TrayHost(MainLoopBus& bus, QObject* parent = nullptr);

    // Asks again (the watcher's owner may have changed); `found` follows.
    void probe();

    // Whether the host program (the base name of its executable) draws the label of an item.
    static bool drawsLabel(const QString& program);
    // The base name of the executable of a process, from /proc; empty when it cannot be read.
    static QString programOf(quint32 pid);

signals:
    // The host's program (empty when it could not be told) and whether it draws labels.
    void found(const QString& program, bool drawsLabel);

private:
    MainLoopBus& bus_;
    // The question asked last; a new one drops it, so only the latest answer counts.
    MainLoopBus::Slot question_;
};

} // namespace brimlow
