#pragma once

#include <QWidget>

namespace brimlow {

// A one-pixel line across its whole width in the separator colour.
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace brimlow
