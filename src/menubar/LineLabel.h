#pragma once

#include "menubar/BrandPalette.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>

namespace brimlow {

// One line of plain text, possibly in several runs of their own font and colour that share a baseline.
// When the line is wider than the label it first shrinks (down to the minimum scale) and then elides at
// the end, so a long name never pushes its neighbours out. Text is never interpreted as markup.
class LineLabel : public QWidget {
    Q_OBJECT

public:
    struct Run {
        QString text;
        QFont font;
        AppearanceColor color;
    };

    explicit LineLabel(QWidget* parent = nullptr);

    // Also makes the whole text the spoken name; set another one afterwards where speech differs.
    void setRuns(std::vector<Run> runs);
    // A single run.
    void setText(const QString& text, const QFont& font, AppearanceColor color);
    // The smallest share of its font size the line may shrink to before it elides (1: never shrinks).
    void setMinimumScale(double scale);

    // The whole text of the line, as given.
    QString text() const;
    // What is drawn at the current width: the runs after shrinking and eliding.
    struct Layout {
        double scale = 1;
        std::vector<Run> runs;
        QString text() const;
    };
    Layout layoutForWidth(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Run> runs_;
    double minimumScale_ = 1;
};

} // namespace brimlow
