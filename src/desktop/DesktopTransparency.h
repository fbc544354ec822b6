#pragma once

#include <QObject>

namespace brimlow {

class PortalSettings;

// Whether windows may be see-through: a compositor must draw them, and the user must not have asked for
// reduced transparency, which the desktop's settings reader (shared with the rest of the application)
// tells. The compositor is looked for once, when made.
class DesktopTransparency : public QObject {
    Q_OBJECT

public:
    explicit DesktopTransparency(PortalSettings& portal, QObject* parent = nullptr);

    // A compositor draws the windows: always on Wayland; on X11 when the screen's compositing-manager
    // selection has an owner; never on the offscreen and other platforms.
    bool compositing() const noexcept { return compositing_; }
    // The user asked for reduced transparency (higher contrast).
    bool reducedTransparency() const;

signals:
    // The reduced-transparency request changed.
    void changed();

private:
    static bool compositorRunning();

    PortalSettings& portal_;
    bool compositing_ = false;
};

} // namespace brimlow
