#pragma once

#include "limits/SubscriptionLimits.h"

#include <QPoint>
#include <QWidget>

#include <functional>

namespace brimlow {

class LineLabel;
class MenuCardDrag;

// One card of the order list: the provider's dot, the card title and the drag handle. The whole row
// starts a drag and takes drops; for accessibility it is one element with the actions "위로 옮기기"
// and "아래로 옮기기" (and a reader's focus request, as every control that takes focus). Tab reaches it,
// and Alt+Up and Alt+Down move it one place.
class MenuCardRow : public QWidget {
    Q_OBJECT

public:
    using Move = std::function<void(const SubscriptionLimits& limits, int offset)>;

    // `dragSource` is what every drag of the section names as its source.
    MenuCardRow(const SubscriptionLimits& limits, MenuCardDrag& drag, QObject* dragSource, Move move,
                QWidget* parent = nullptr);

    const QString& cardKey() const noexcept { return cardKey_; }
    QString title() const;
    void setLimits(const SubscriptionLimits& limits);
    // The accessibility actions.
    void moveUp();
    void moveDown();

    static QStringList accessibleActions();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void startDrag();

    SubscriptionLimits limits_;
    QString cardKey_;
    MenuCardDrag& drag_;
    QObject* dragSource_;
    Move move_;
    LineLabel* title_;
    QPoint pressAt_;
    bool pressed_ = false;
};

} // namespace brimlow
