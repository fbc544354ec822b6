#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <string>

namespace brimlow::testing {

// A real X server on a virtual screen (Xvfb), on a display number it picks itself, reached through its
// local socket only.
class VirtualScreen {
public:
    VirtualScreen() {
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1024x768x24")});
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start();
        // The server writes its display number once it takes connections.
        while (server_.waitForReadyRead(30000)) {
            const QByteArray number = server_.readAllStandardOutput().trimmed();
            if (!number.isEmpty()) {
                name_ = ":" + number.toStdString();
                return;
            }
        }
        ADD_FAILURE() << "Xvfb did not start: " << server_.readAllStandardError().toStdString();
    }
    ~VirtualScreen() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // The display, ":N".
    const std::string& name() const { return name_; }

private:
    QProcess server_;
    std::string name_;
};

} // namespace brimlow::testing
