#pragma once

#include "limits/MenuBarGauge.h"
#include "limits/MenuBarMotion.h"
#include "menubar/MenuBarRenderer.h"
#include "menubar/tray/IconAnimation.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace brimlow {

// Draws the tray icon: ten frames a second while the animation rule holds, one frame on every change
// otherwise. Each frame is one bitmap at scale 2 (40 pixels): panels pick the largest bitmap an item
// offers, or the smallest one at least as large as their icon size (22 pixels and up in practice), and
// scale it down, so a second, smaller bitmap would be drawn every frame for nobody. A frame whose image
// equals the last one is not sent again.
class StatusIconAnimator : public QObject {
    Q_OBJECT
public:
    // Seconds since an arbitrary start, from a clock that wall-clock changes don't move.
    using Uptime = std::function<double()>;
    // The default uptime: the process's steady clock.
    static double steadyUptime();

    static constexpr int frameIntervalMs = 100;
    // The scale every frame is drawn at.
    static constexpr double frameScale = 2;

    explicit StatusIconAnimator(Uptime uptime = {}, UniformRandom random = {}, QObject* parent = nullptr);

    void setGauge(const MenuBarGauge& gauge);
    void setReduceMotion(bool reduce);
    void setScreenLocked(bool locked);
    void setSessionActive(bool active);
    // Light ink for a dark panel, dark ink for a light one.
    void setDarkPanel(bool dark);

    bool isAnimating() const { return timer_.isActive(); }
    const MenuBarMotion& motion() const { return motion_; }
    // The frame last drawn and its images (empty when the rocket drawing could not be loaded).
    const std::optional<MenuBarIcon>& lastIcon() const { return lastIcon_; }
    const QList<QImage>& lastImages() const { return lastImages_; }
    // Animation steps taken.
    long long frameCount() const { return frameCount_; }

    // The label colour of a panel, as the icon's ink.
    static QColor inkFor(bool darkPanel);

signals:
    void frameReady(const QList<QImage>& images);

private:
    // Starts or stops the timer by the rule and draws the current frame.
    void update();
    void tick();
    void redraw();

    Uptime uptime_;
    UniformRandom random_;
    std::optional<MenuBarRenderer> renderer_;
    MenuBarGauge gauge_;
    MenuBarMotion motion_;
    IconAnimationState state_;
    bool darkPanel_ = false;
    QTimer timer_;
    double lastTick_ = 0;
    long long frameCount_ = 0;
    std::optional<MenuBarIcon> lastIcon_;
    QList<QImage> lastImages_;
};

} // namespace brimlow
