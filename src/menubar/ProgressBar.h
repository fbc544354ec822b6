#pragma once

#include "menubar/BrandPalette.h"

#include <QWidget>

namespace brimlow {

// A capsule track with a capsule fill from the leading edge over `fraction` of its width. For assistive
// technology it is a progress bar: the accessible name says what it measures, the accessible
// description holds the value as it is read out ("72%").
class ProgressBar : public QWidget {
    Q_OBJECT

public:
    ProgressBar(double fraction, AppearanceColor tint, double height, QWidget* parent = nullptr);

    void setFraction(double fraction);
    void setTint(AppearanceColor tint);

    double fraction() const noexcept { return fraction_; }

    // The width of the fill on a track `trackWidth` wide: the fraction clamped to 0...1 (anything that is
    // not a number gives nothing).
    static double fillWidth(double fraction, double trackWidth) noexcept;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    AppearanceColor tint_;
    double height_;
};

} // namespace brimlow
