/*
 * Tests how LineLabel fits text to a width. Long text in Latin, Hebrew, combining-mark and mixed
 * Arabic scripts must be elided with an ellipsis. Short text must stay whole at scale 1. Runs in
 * several fonts must first shrink towards a minimum scale and only then elide. Text must be kept
 * literally rather than read as markup. Each layout is measured by summing the advance of every
 * run in that run's own font.
 */
#include "menubar/LineLabel.h"

#include "WidgetTestSupport.h"
#include "menubar/ViewAppearance.h"
#include "menubar/ViewFont.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// Measures each run in its own font, so a layout whose runs carry smaller fonts measures at its
// shrunk size rather than its natural one.
double drawnWidth(const LineLabel::Layout& layout) {
    double width = 0;
    for (const LineLabel::Run& run : layout.runs) {
        width += QFontMetricsF(run.font).horizontalAdvance(run.text);
    }
    return width;
}

TEST(LineLabelTest, LongTextsElideWithinTheWidth) {
    widgetApplication();
    const QString latin = QString(500, QLatin1Char('w'));
    const QString hebrew = QString::fromUtf8("שלום עולם ").repeated(50);
    // Each repetition is a base letter carrying three combining marks, then another base letter
    // with one mark, so the elision point can fall inside a grapheme cluster.
    const QString combining = QString::fromUtf8("e\u0301\u0302\u0303a\u0308").repeated(100);
    const QString mixed = QStringLiteral("Claude · ") + QString::fromUtf8("مرحبا بالعالم").repeated(30);
    for (const QString& text : {latin, hebrew, combining, mixed}) {
        LineLabel label;
        label.setText(text, viewFont(12, QFont::DemiBold), labelColor);
        // Resized to the tested width so that the grab below paints the same elided layout that is
        // measured.
        label.resize(160, label.sizeHint().height());
        const LineLabel::Layout layout = label.layoutForWidth(160);
        // Allows half a unit beyond 160 for fractional glyph advances; the first ten characters
        // label any failure.
        EXPECT_LE(drawnWidth(layout), 160.5) << text.left(10).toStdString();
        EXPECT_LT(layout.text().size(), text.size()) << text.left(10).toStdString();
        // U+2026 is the single-character horizontal ellipsis.
        EXPECT_TRUE(layout.text().endsWith(QChar(0x2026))) << text.left(10).toStdString();
        // Painting the elided bidirectional or combining text must not fail.
        EXPECT_FALSE(label.grab().isNull());
    }
}

TEST(LineLabelTest, ShortTextsStayWhole) {
    widgetApplication();
    LineLabel label;
    label.setText(QStringLiteral("넉넉해요"), viewFont(12), labelColor);
    // Laid out at exactly its own size hint, so nothing should be shrunk or cut.
    const LineLabel::Layout layout = label.layoutForWidth(label.sizeHint().width());
    EXPECT_EQ(layout.text(), QStringLiteral("넉넉해요"));
    EXPECT_EQ(layout.scale, 1);
}

TEST(LineLabelTest, ShrinksToItsMinimumScaleBeforeEliding) {
    widgetApplication();
    LineLabel label;
    label.setRuns({{QStringLiteral("66%"), viewFont(30, QFont::Bold), labelColor},
                   {QStringLiteral(" 남음"), viewFont(14), labelColor}});
    label.setMinimumScale(0.5);
    const int natural = label.sizeHint().width();

    // Three quarters of the natural width is too narrow at full size but can be reached with a
    // scale above the 0.5 floor; for a natural width of 100 this is 75, about scale 0.75. The
    // division is integer division.
    const LineLabel::Layout shrunk = label.layoutForWidth(natural * 3 / 4);
    EXPECT_LT(shrunk.scale, 1);
    EXPECT_GE(shrunk.scale, 0.5);
    EXPECT_EQ(shrunk.text(), QStringLiteral("66% 남음"));
    EXPECT_LE(drawnWidth(shrunk), natural * 3 / 4 + 0.5);

    // A quarter of the natural width would need a scale near 0.25, below the 0.5 floor, so the
    // layout stays at 0.5 and elides instead.
    const LineLabel::Layout elided = label.layoutForWidth(natural / 4);
    EXPECT_EQ(elided.scale, 0.5);
    EXPECT_TRUE(elided.text().endsWith(QChar(0x2026)));
    EXPECT_LE(drawnWidth(elided), natural / 4 + 0.5);
}

TEST(LineLabelTest, TextIsNeverMarkup) {
    widgetApplication();
    LineLabel label;
    label.setText(QStringLiteral("<b>name</b>"), viewFont(12), labelColor);
    // Both the shown text and the accessible name keep the tags unchanged.
    EXPECT_EQ(label.text(), QStringLiteral("<b>name</b>"));
    EXPECT_EQ(label.accessibleName(), QStringLiteral("<b>name</b>"));
}

} // namespace
} // namespace brimlow::testing
