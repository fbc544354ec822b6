#pragma once

#include <QWidget>

namespace brimlow {

// A labelled row: label and value side by side (value at the trailing edge, at least 12 apart) when
// both fit the width, else stacked with the value below the label in the callout font.
class SetupRow : public QWidget {
    Q_OBJECT

public:
    SetupRow(QWidget* label, QWidget* value, QWidget* parent = nullptr);
    // A row whose label is plain text, hidden from accessibility (the value carries the name).
    SetupRow(const QString& label, QWidget* value, QWidget* parent = nullptr);

    QWidget* label() const noexcept { return label_; }
    QWidget* value() const noexcept { return value_; }
    bool isStacked() const noexcept { return stacked_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int spacing = 12;
    static constexpr int stackedSpacing = 2;

    bool fitsSideBySide(int width) const;
    void applyMode(bool stacked);
    void place();

    QWidget* label_;
    QWidget* value_;
    bool stacked_ = false;
};

} // namespace brimlow
