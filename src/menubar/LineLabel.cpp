/*
 * Lays out and paints a single line built from styled runs. layoutForWidth returns the runs
 * untouched when they fit. Otherwise it shrinks every run by one common scale and, if the line is
 * still too wide, elides the first run that overflows. paintEvent lays out again at the widget's
 * own width on each paint, so the drawing follows resizes without any stored layout. The size
 * hints report the unshrunk width, so layouts know what the line would like.
 */
#include "menubar/LineLabel.h"

#include "menubar/ViewAppearance.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace brimlow {

namespace {

QFont scaled(QFont font, double scale) {
    // A scale of exactly 1 leaves the font untouched, so unscaled layouts keep the callers' fonts
    // exactly as given.
    if (scale != 1) {
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    return font;
}

QString joined(const std::vector<LineLabel::Run>& runs) {
    QString whole;
    for (const LineLabel::Run& run : runs) {
        whole += run.text;
    }
    return whole;
}

double runsWidth(const std::vector<LineLabel::Run>& runs, double scale) {
    double width = 0;
    for (const LineLabel::Run& run : runs) {
        width += QFontMetricsF(scaled(run.font, scale)).horizontalAdvance(run.text);
    }
    return width;
}

} // namespace

LineLabel::LineLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineLabel::setRuns(std::vector<Run> runs) {
    runs_ = std::move(runs);
    setAccessibleName(text());
    updateGeometry();
    update();
}

void LineLabel::setText(const QString& text, const QFont& font, AppearanceColor color) {
    setRuns({Run{text, font, color}});
}

void LineLabel::setMinimumScale(double scale) {
    // Kept within 0.1...1, so the line never grows and never shrinks below a tenth of its size.
    minimumScale_ = std::clamp(scale, 0.1, 1.0);
    updateGeometry();
    update();
}

QString LineLabel::text() const {
    return joined(runs_);
}

QString LineLabel::Layout::text() const {
    return joined(runs);
}

LineLabel::Layout LineLabel::layoutForWidth(int width) const {
    Layout layout;
    const double natural = runsWidth(runs_, 1);
    // A zero natural width, from no runs or empty text, returns early; this also keeps the
    // division below from dividing by zero.
    if (natural <= width || natural <= 0) {
        layout.runs = runs_;
        return layout;
    }
    // Font sizes are not exactly proportional to advances; step down until the line fits.
    double scale = std::max(minimumScale_, width / natural);
    // Starting from the proportional guess, each step takes 0.02 off: natural 200 at width 150
    // with minimum 0.7 tries 0.75, then 0.73 if still too wide, and stops at 0.7 at the latest.
    while (scale > minimumScale_ && runsWidth(runs_, scale) > width) {
        scale = std::max(minimumScale_, scale - 0.02);
    }
    layout.scale = scale;
    double left = width;
    for (const Run& run : runs_) {
        Run drawn{run.text, scaled(run.font, scale), run.color};
        const QFontMetricsF metrics(drawn.font);
        const double advance = metrics.horizontalAdvance(drawn.text);
        if (advance <= left) {
            left -= advance;
            layout.runs.push_back(std::move(drawn));
            continue;
        }
        drawn.text = metrics.elidedText(drawn.text, Qt::ElideRight, left);
        // An empty elided text means not even an ellipsis fits in the room that is left.
        if (drawn.text.isEmpty() && !layout.runs.empty()) {
            // Not even the ellipsis fits after the earlier runs: end the previous run with it instead.
            Run& previous = layout.runs.back();
            const QFontMetricsF previousMetrics(previous.font);
            const double room = previousMetrics.horizontalAdvance(previous.text) + left;
            previous.text =
                previousMetrics.elidedText(previous.text + drawn.text + QChar(0x2026), Qt::ElideRight, room);
        } else {
            layout.runs.push_back(std::move(drawn));
        }
        // Only the first overflowing run is elided, and every run after it is dropped.
        break;
    }
    return layout;
}

QSize LineLabel::sizeHint() const {
    double height = 0;
    for (const Run& run : runs_) {
        height = std::max(height, QFontMetricsF(run.font).height());
    }
    if (runs_.empty()) {
        height = QFontMetricsF(font()).height();
    }
    return {static_cast<int>(std::ceil(runsWidth(runs_, 1))), static_cast<int>(std::ceil(height))};
}

QSize LineLabel::minimumSizeHint() const {
    // A zero minimum width lets layouts squeeze the label, and that squeezing is what triggers the
    // shrinking and eliding.
    return {0, sizeHint().height()};
}

void LineLabel::paintEvent(QPaintEvent*) {
    const Layout layout = layoutForWidth(width());
    if (layout.runs.empty()) {
        return;
    }
    // The line box uses the tallest ascent and the deepest descent across runs: with height 20,
    // ascent 12 and descent 4, the baseline lands at (20 − 16) / 2 + 12 = 14.
    double ascent = 0;
    double descent = 0;
    for (const Run& run : layout.runs) {
        const QFontMetricsF metrics(run.font);
        ascent = std::max(ascent, metrics.ascent());
        descent = std::max(descent, metrics.descent());
    }
    // Centre the line's box vertically; runs share one baseline.
    const double baseline = (height() - (ascent + descent)) / 2 + ascent;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const AppearanceMatch appearance = appearanceOf(*this);
    double x = 0;
    for (const Run& run : layout.runs) {
        painter.setFont(run.font);
        QColor color = run.color.resolved(appearance);
        // A disabled label draws each run at 45% of its colour's alpha.
        if (!isEnabled()) {
            color.setAlphaF(color.alphaF() * 0.45);
        }
        painter.setPen(color);
        painter.drawText(QPointF(x, baseline), run.text);
        x += QFontMetricsF(run.font).horizontalAdvance(run.text);
    }
}

} // namespace brimlow
