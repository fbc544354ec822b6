#include "menubar/tray/PopoverWindow.h"

#include "menubar/tray/PopoverPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace brimlow {

PopoverWindow::PopoverWindow(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(QStringLiteral("Brimlow"));
}

void PopoverWindow::setContent(QWidget* content) {
    delete content_;
    content_ = content;
    if (content_) {
        layout()->addWidget(content_);
    }
}

void PopoverWindow::showAt(std::optional<QRect> anchor) {
    anchor_ = anchor.value_or(QRect(QCursor::pos(), QSize(1, 1)));
    emit aboutToShow();
    place();
    show();
    raise();
    activateWindow();
}

void PopoverWindow::adoptContentSize() {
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
