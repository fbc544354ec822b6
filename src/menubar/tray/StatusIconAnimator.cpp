/*
 * Runs the tray icon's animation. Each setter stores the gauge or a state flag and calls update(),
 * which starts or stops a coarse 100 ms timer according to iconAnimates and redraws. Each tick
 * advances the motion by the time actually elapsed. redraw() renders one image at scale 2 and
 * emits it only when it differs from the last. The clock and the random source can be passed in;
 * otherwise the steady clock and the system generator are used.
 */
#include "menubar/tray/StatusIconAnimator.h"

#include "menubar/MenuBarRocket.h"

#include <chrono>

namespace brimlow {

double StatusIconAnimator::steadyUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

StatusIconAnimator::StatusIconAnimator(Uptime uptime, UniformRandom random, QObject* parent)
    : QObject(parent), uptime_(uptime ? std::move(uptime) : Uptime(steadyUptime)),
      random_(random ? std::move(random) : systemUniformRandom()) {
    // Without a loaded rocket drawing, renderer_ stays empty, so redraw() only records lastIcon_
    // and never emits a frame.
    if (const auto& rocket = MenuBarRocket::shared()) {
        renderer_.emplace(*rocket);
    }
    timer_.setInterval(frameIntervalMs);
    // A few milliseconds of slack let the system bundle wake-ups.
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &StatusIconAnimator::tick);
    // The default gauge's flag is set before the first update(), so the timer rule and the first
    // frame agree with it.
    state_.hasGauge = gauge_.remaining.has_value();
    update();
}

QColor StatusIconAnimator::inkFor(bool darkPanel) {
    return darkPanel ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

void StatusIconAnimator::setGauge(const MenuBarGauge& gauge) {
    gauge_ = gauge;
    state_.hasGauge = gauge.remaining.has_value();
    update();
}

void StatusIconAnimator::setReduceMotion(bool reduce) {
    state_.reduceMotion = reduce;
    update();
}

void StatusIconAnimator::setScreenLocked(bool locked) {
    state_.screenLocked = locked;
    update();
}

void StatusIconAnimator::setSessionActive(bool active) {
    state_.sessionActive = active;
    update();
}

void StatusIconAnimator::setDarkPanel(bool dark) {
    // Ink changes only the image, not the animation rule, so this redraws without touching the
    // timer. Repeating the same value does nothing.
    if (darkPanel_ == dark) {
        return;
    }
    darkPanel_ = dark;
    redraw();
}

void StatusIconAnimator::update() {
    if (iconAnimates(state_)) {
        if (!timer_.isActive()) {
            // The pause itself does not move the rocket.
            lastTick_ = uptime_();
            timer_.start();
        }
    } else {
        timer_.stop();
    }
    redraw();
}

void StatusIconAnimator::tick() {
    const double now = uptime_();
    // dt is the time actually elapsed since the last tick. A late or merged timeout therefore
    // moves the rocket by the real time passed, not by a fixed 100 ms.
    const double dt = now - lastTick_;
    lastTick_ = now;
    motion_.advance(dt, gauge_.weekly);
    ++frameCount_;
    redraw();
}

void StatusIconAnimator::redraw() {
    const MenuBarIcon icon = iconFrame(gauge_, motion_, state_.reduceMotion, random_);
    lastIcon_ = icon;
    if (!renderer_) {
        return;
    }
    QList<QImage> images;
    if (auto image = renderer_->render(inkFor(darkPanel_), icon, frameScale)) {
        images.append(std::move(*image));
    }
    // A slow rocket often lands on the same pixels: the host need not hear of a frame it already shows.
    if (images == lastImages_) {
        return;
    }
    lastImages_ = images;
    emit frameReady(images);
}

} // namespace brimlow
