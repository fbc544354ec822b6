#pragma once

#include <QWidget>

namespace brimlow {

// The product's logo lockup, scaled to fit a given height and drawn in the appearance's ink.
class LogoLockup : public QWidget {
    Q_OBJECT

public:
    explicit LogoLockup(double height, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
};

} // namespace brimlow
