/*
 * A 22-pixel folder badge button that opens the file manager at its path through the session
 * D-Bus. Its tooltip and accessible description show the path with the home folder abbreviated.
 * `paintBadge` is the shared drawing, which also draws the focus ring.
 */
#include "settings/LocationButton.h"

#include "desktop/FileManager.h"
#include "settings/FocusRing.h"
#include "settings/SettingsLook.h"
#include "settings/SetupTexts.h"
#include "settings/SymbolIcon.h"

#include <QDBusConnection>
#include <QDir>
#include <QPainter>
#include <QPainterPath>

namespace brimlow {

LocationButton::LocationButton(std::filesystem::path url, const QString& name, QWidget* parent)
    : QAbstractButton(parent), url_(std::move(url)) {
    setCursor(Qt::PointingHandCursor);
    // Tab-only focus: a click does not take keyboard focus from elsewhere.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString shown = displayedPath(url_);
    setToolTip(shown);
    setAccessibleName(name + setupText(setupTexts::locationSuffix));
    setAccessibleDescription(shown + QStringLiteral(", ") + setupText(setupTexts::locationHint));
    connect(this, &QAbstractButton::clicked, this, [this] { reveal(url_); });
}

QString LocationButton::displayedPath(const std::filesystem::path& url) {
    const QString path = QString::fromStdString(url.string());
    const QString home = QDir::homePath();
    // An empty home or a home of "/" is never abbreviated.
    if (!home.isEmpty() && home != QLatin1String("/")) {
        if (path == home)
            return QStringLiteral("~");
        // A separator must follow the home part. With home /home/ann, /home/ann/x becomes ~/x,
        // while /home/anna stays as it is.
        if (path.startsWith(home + QLatin1Char('/')))
            return QStringLiteral("~") + path.mid(home.size());
    }
    return path;
}

void LocationButton::reveal(const std::filesystem::path& url) {
    // A file-manager client is made on the session bus for each call.
    FileManager(QDBusConnection::sessionBus()).reveal(url);
}

void paintBadge(QPainter& painter, const QWidget& widget, Symbol symbol, bool pressed) {
    painter.setRenderHint(QPainter::Antialiasing);
    const AppearanceMatch appearance = appearanceOf(widget);
    const QColor ink = brandInk.resolved(appearance);
    QColor fill = ink;
    // A pressed badge doubles the fill's opacity, from 9 % to 18 %.
    fill.setAlphaF(pressed ? 0.18 : 0.09);
    // Centres the 22-pixel square. In a 30-pixel-wide widget its left edge is at 4.
    const QRectF box((widget.width() - 22) / 2.0, (widget.height() - 22) / 2.0, 22, 22);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter.fillPath(path, fill);
    // A 14-pixel symbol offset by 4 sits centred in the 22-pixel square: (22 − 14) / 2 = 4. The
    // device pixel ratio keeps it sharp on scaled screens.
    painter.drawPixmap(QPointF(box.left() + 4, box.top() + 4),
                       symbolPixmap(symbol, ink, 14, widget.devicePixelRatioF()));
    // The ring follows the badge's own square and corner radius.
    if (widget.hasFocus())
        paintFocusRing(painter, widget, box, 6);
}

void LocationButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBadge(painter, *this, Symbol::folder, isDown());
}

} // namespace brimlow
