#include "menubar/tray/PopoverWindow.h"

#include "menubar/AccessibleTree.h"
#include "menubar/PopupSurface.h"
#include "menubar/tray/PopoverPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace brimlow {

namespace {

constexpr double cornerRadius = 12;

} // namespace

PopoverWindow::PopoverWindow(DesktopTransparency* transparency, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), transparency_(transparency) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(QStringLiteral("Brimlow"));
}

void PopoverWindow::setContent(QWidget* content) {
    // The surface owns the content: deleting it deletes that too.
    delete surface_;
    delete content_;
    content_ = content;
    if (!content_) {
        return;
    }
    surface_ = new PopupSurface(content_, transparency_, this);
    surface_->setCornerRadius(cornerRadius);
    layout()->addWidget(surface_);
    surface_->applyToWindow();
}

void PopoverWindow::showAt(std::optional<QRect> anchor) {
    anchor_ = anchor.value_or(QRect(QCursor::pos(), QSize(1, 1)));
    emit aboutToShow();
    if (surface_) {
        // See-through or opaque is fixed when the native window is made.
        surface_->applyToWindow();
    }
    place();
    // The keyboard starts inside the popover: on its first card, or its first button without cards.
    const auto focusContent = [this] {
        if (!content_) {
            return;
        }
        const std::vector<QWidget*> stops = tabStopsInScreenOrder(*content_);
        if (!stops.empty()) {
            stops.front()->setFocus(Qt::PopupFocusReason);
        }
    };
    focusContent();
    show();
    raise();
    activateWindow();
    if (!isAncestorOf(QApplication::focusWidget())) {
        focusContent();
    }
}

void PopoverWindow::adoptContentSize() {
    if (surface_) {
        // The surface takes its preferred size from the content, which has just changed.
        surface_->updateGeometry();
    }
    if (isVisible()) {
        place();
    }
}

void PopoverWindow::place() {
    layout()->activate();
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen ? screen->availableGeometry() : QRect(anchor_.topLeft(), size());
    move(popoverPosition(size(), anchor_, available));
}

void PopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit closing();
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace brimlow
