// The yardstick for the tray measurement: a bare Qt QSystemTrayIcon whose icon is drawn anew ten times a
// second (a ring with a dot going round), with nothing else in the process. tray-measure.py runs it
// side by side with Brimlow under the same panel.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cmath>
#include <numbers>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QSystemTrayIcon tray;
    double angle = 0;
    const auto draw = [&] {
        QPixmap pixmap(40, 40);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 70), 6));
        painter.drawEllipse(QPointF(20, 20), 12.5, 12.5);
        painter.setPen(QPen(QColor(47, 181, 165), 6));
        painter.drawArc(QRectF(7.5, 7.5, 25, 25), 90 * 16, int(-angle * 180 / std::numbers::pi * 16));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 217));
        painter.drawEllipse(QPointF(20 + 12.5 * std::sin(angle), 20 - 12.5 * std::cos(angle)), 4, 4);
        painter.end();
        tray.setIcon(QIcon(pixmap));
        angle = std::fmod(angle + 0.1 * std::numbers::pi / 4, 2 * std::numbers::pi);
    };
    draw();
    tray.setToolTip(QStringLiteral("66%"));
    tray.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, draw);
    timer.start(100);
    return app.exec();
}
