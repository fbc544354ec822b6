#pragma once

#include "menubar/PopupSurface.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>

namespace brimlow {

class DesktopTransparency;

// The popover: a frameless popup that hosts the menu content at its preferred size on the rounded window
// surface (see-through where the desktop allows it), placed at the tray item and kept inside the screen. A
// click anywhere else closes it (Qt closes popups on outside clicks), as does Escape.
class PopoverWindow : public QWidget {
    Q_OBJECT
public:
    // The surface follows `transparency`; without it, the surface is opaque.
    explicit PopoverWindow(DesktopTransparency* transparency = nullptr, QWidget* parent = nullptr);

    // Takes the content; an earlier one is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // The surface the content sits on; null without content.
    PopupSurface* surface() const { return surface_; }

    // Shows the popover at the anchor (a screen rectangle); without one, at the mouse cursor.
    void showAt(std::optional<QRect> anchor);
    // Fits the window to the content's preferred size again, keeping it at its anchor.
    void adoptContentSize();

    // The anchor of the last showAt.
    QRect anchor() const { return anchor_; }

signals:
    void aboutToShow();
    // The popover has begun to close (it is hidden at once).
    void closing();

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    DesktopTransparency* transparency_;
    QPointer<PopupSurface> surface_;
    QPointer<QWidget> content_;
    QRect anchor_;
};

} // namespace brimlow
