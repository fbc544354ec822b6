/*
 * Hosts the popover content, filling the whole surface, and paints the background behind it. The
 * backdrop is translucent only while compositing is on and reduced transparency is off. A switch
 * between the two kinds sets the window's translucency attribute, re-creates a native window
 * already made, and emits backdropChanged. paintCard is shared with the cards: it fills a rounded
 * card and adds a faint edge only where the card would otherwise blend into an opaque surface of
 * the same colour.
 */
#include "menubar/PopupSurface.h"

#include "desktop/DesktopTransparency.h"
#include "menubar/ViewAppearance.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace brimlow {

namespace {

// Without the blur a compositor might not offer, a little of what lies behind shows through.
constexpr double baseAlpha = 0.93;
// Enough of the ink to tell a card from a surface of its own colour, and no more.
constexpr double cardEdgeAlpha = 0.13;

} // namespace

// The initial state is copied from transparency when one is given, and only reduced-transparency
// changes are followed afterwards. Compositing changes arrive through setCompositing.
PopupSurface::PopupSurface(QWidget* content, DesktopTransparency* transparency, QWidget* parent)
    : QWidget(parent), content_(content) {
    // The content covers the whole surface whatever its own size policy says.
    content_->setParent(this);
    // The geometry set here is the surface's current rect; resizeEvent keeps the content matched
    // to later sizes.
    content_->setGeometry(rect());
    if (transparency) {
        compositing_ = transparency->compositing();
        reduced_ = transparency->reducedTransparency();
        connect(transparency, &DesktopTransparency::changed, this,
                [this, transparency] { setReducedTransparency(transparency->reducedTransparency()); });
    }
}

void PopupSurface::setCompositing(bool compositing) {
    rebuild(compositing, reduced_);
}

void PopupSurface::setReducedTransparency(bool reduced) {
    rebuild(compositing_, reduced);
}

PopupSurface::Backdrop PopupSurface::backdrop() const noexcept {
    // Either no compositing or reduced transparency gives the opaque backdrop.
    return compositing_ && !reduced_ ? Backdrop::translucent : Backdrop::opaque;
}

void PopupSurface::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

QColor PopupSurface::translucentBase(AppearanceMatch appearance) {
    QColor base = surfaceOpaqueColor(appearance);
    base.setAlphaF(baseAlpha);
    return base;
}

std::pair<QColor, QColor> PopupSurface::tintColors(AppearanceMatch appearance) {
    const bool dark = appearance == AppearanceMatch::dark;
    QColor start = brandNavy;
    // The navy start of the tint is stronger in dark mode (0.18) than in light mode (0.07).
    start.setAlphaF(dark ? 0.18 : 0.07);
    QColor end = brandBrightTeal;
    end.setAlphaF(dark ? 0.09 : 0.06);
    return {start, end};
}

std::optional<QColor> PopupSurface::cardEdge(const QWidget& card, const QColor& fill) {
    const PopupSurface* surface = nullptr;
    // Walks up the parent chain to the nearest PopupSurface. A card with no such ancestor is
    // judged by its fill alone.
    for (const QWidget* up = card.parentWidget(); up && !surface; up = up->parentWidget()) {
        surface = qobject_cast<const PopupSurface*>(up);
    }
    const AppearanceMatch appearance = appearanceOf(card);
    // The edge appears only when the card's fill equals the opaque surface colour and the surface,
    // if found, is opaque. Any other case returns nothing.
    if ((surface && surface->backdrop() != Backdrop::opaque) || fill != surfaceOpaqueColor(appearance)) {
        return std::nullopt;
    }
    QColor edge = brandInk.resolved(appearance);
    edge.setAlphaF(cardEdgeAlpha);
    return edge;
}

void PopupSurface::paintCard(QPainter& painter, const QWidget& card, const QRectF& area, double radius,
                             const QColor& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<QColor> edge = cardEdge(card, fill);
    // The hairline lies inside the card, on whole pixels.
    QPainterPath path;
    // The 1-pixel stroke is centred on the path, so insetting by half a pixel lands it on whole
    // pixels inside the area.
    path.addRoundedRect(edge ? area.adjusted(0.5, 0.5, -0.5, -0.5) : area, radius, radius);
    painter.fillPath(path, fill);
    if (edge) {
        painter.setPen(QPen(*edge, 1));
        painter.drawPath(path);
    }
}

// The window is touched and backdropChanged emitted only when the backdrop kind actually flips; a
// repaint happens on every call.
void PopupSurface::rebuild(bool compositing, bool reduced) {
    const Backdrop before = backdrop();
    compositing_ = compositing;
    reduced_ = reduced;
    if (backdrop() != before) {
        applyToWindow();
        emit backdropChanged();
    }
    update();
}

void PopupSurface::applyToWindow() {
    QWidget* top = window();
    const bool seeThrough = backdrop() == Backdrop::translucent;
    // Nothing is done when the attribute already matches, which avoids needless native window
    // re-creation.
    if (top->testAttribute(Qt::WA_TranslucentBackground) == seeThrough) {
        return;
    }
    top->setAttribute(Qt::WA_TranslucentBackground, seeThrough);
    if (top->testAttribute(Qt::WA_WState_Created) && top->isWindow()) {
        // The native window's format is fixed when it is made: make it anew, keeping it where it was.
        const bool shown = top->isVisible();
        const QRect geometry = top->geometry();
        // Setting the same flags re-creates the native window and hides it. Geometry and
        // visibility are restored afterwards.
        top->setWindowFlags(top->windowFlags());
        top->setGeometry(geometry);
        if (shown) {
            top->show();
        }
    }
}

void PopupSurface::paintEvent(QPaintEvent*) {
    const AppearanceMatch appearance = appearanceOf(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QPainterPath shape;
    // Corners are rounded only on a translucent backdrop, since an opaque window cannot show
    // through its corners.
    const bool rounded = cornerRadius_ > 0 && backdrop() == Backdrop::translucent;
    if (rounded) {
        shape.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_, cornerRadius_);
    } else {
        shape.addRect(area);
    }
    if (backdrop() == Backdrop::opaque) {
        painter.fillPath(shape, surfaceOpaqueColor(appearance));
    } else {
        // The surface is first cleared to full transparency in Source mode, so pixels outside the
        // rounded shape stay see-through instead of keeping earlier content.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillPath(shape, translucentBase(appearance));
        const auto [start, end] = tintColors(appearance);
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        painter.fillPath(shape, gradient);
    }
    // The outline is drawn whenever a radius is set, on an opaque square backdrop too.
    if (cornerRadius_ > 0) {
        painter.setPen(QPen(separatorColor.resolved(appearance), 1));
        painter.drawPath(shape);
    }
}

// The surface has no layout of its own, so its size hints are the content's.
QSize PopupSurface::sizeHint() const {
    return content_->sizeHint();
}

QSize PopupSurface::minimumSizeHint() const {
    return content_->minimumSizeHint();
}

void PopupSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    content_->setGeometry(rect());
}

bool PopupSurface::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The content's preferred size changed: so did the surface's.
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace brimlow
