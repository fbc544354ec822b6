/*
 * A row for one menu card: a provider dot, the title and a drag handle. A left press followed by a
 * move past the start distance begins a `QDrag` whose source is the section; rows it enters
 * forward to the shared `MenuCardDrag`, which moves the card. Alt+Up or Alt+Down, and the two
 * accessible actions, call `move_` with −1 or +1. A factory installed once presents each row to
 * accessibility as a single list item named by its title.
 */
#include "settings/MenuCardRow.h"

#include "menubar/LineLabel.h"
#include "menubar/ViewAppearance.h"
#include "model/HelperModel.h"
#include "settings/FocusRing.h"
#include "settings/MenuCardDrag.h"
#include "settings/SettingsLook.h"
#include "settings/SetupLabels.h"
#include "settings/SetupTexts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

namespace brimlow {

namespace {

// The dot in the provider's colour.
class ProviderDot : public QWidget {
public:
    ProviderDot(SubscriptionLimits::Provider provider, QWidget* parent)
        : QWidget(parent), provider_(provider) {
        setFixedSize(8, 8);
    }
    void setProvider(SubscriptionLimits::Provider provider) {
        provider_ = provider;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is resolved at paint time, so the dot follows appearance changes.
        painter.setBrush(providerColor(provider_).resolved(appearanceOf(*this)));
        painter.drawEllipse(QRectF(0, 0, 8, 8));
    }

private:
    SubscriptionLimits::Provider provider_;
};

// The row as one accessible element with its two move actions.
class MenuCardRowAccessible : public QAccessibleWidget {
public:
    explicit MenuCardRowAccessible(MenuCardRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QString text(QAccessible::Text kind) const override {
        // Only the name comes from the title; other text kinds keep the default.
        if (kind == QAccessible::Name)
            return static_cast<MenuCardRow*>(widget())->title();
        return QAccessibleWidget::text(kind);
    }
    // No children: the inner labels are hidden, so a reader sees one element.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return MenuCardRow::accessibleActions(); }
    void doAction(const QString& action) override {
        auto* row = static_cast<MenuCardRow*>(widget());
        // The action names are matched against the same texts `accessibleActions` returns.
        if (action == setupText(setupTexts::orderMoveUp))
            row->moveUp();
        else if (action == setupText(setupTexts::orderMoveDown))
            row->moveDown();
        else
            QAccessibleWidget::doAction(action); // a reader's request for focus
    }
};

QAccessibleInterface* menuCardRowAccessible(const QString& className, QObject* object) {
    // The class name must be the row's full meta-object name. Any other object gets null, leaving
    // it to other factories.
    if (className == QLatin1String("brimlow::MenuCardRow") && object && object->isWidgetType()) {
        return new MenuCardRowAccessible(static_cast<MenuCardRow*>(object));
    }
    return nullptr;
}

} // namespace

MenuCardRow::MenuCardRow(const SubscriptionLimits& limits, MenuCardDrag& drag, QObject* dragSource, Move move,
                         QWidget* parent)
    : QWidget(parent), limits_(limits), cardKey_(QString::fromStdString(HelperModel::cardKey(limits))),
      drag_(drag), dragSource_(dragSource), move_(std::move(move)) {
    // The static local installs the factory once per process, however many rows are made.
    static const bool installed = [] {
        QAccessible::installFactory(menuCardRowAccessible);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("menuCardOrder.row.") + cardKey_);
    setAcceptDrops(true);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    layout->addWidget(new ProviderDot(limits.provider, this));
    title_ = new LineLabel(this);
    layout->addWidget(title_, 1);
    layout->addWidget(new SymbolView(Symbol::dragHandle, SettingsLook::Tone::secondary, 14, this));
    setLimits(limits);
}

void MenuCardRow::setLimits(const SubscriptionLimits& limits) {
    limits_ = limits;
    // Finds the one dot the constructor created.
    findChild<ProviderDot*>()->setProvider(limits.provider);
    title_->setText(QString::fromStdString(limits.title(true)), SettingsLook::font(SettingsLook::Font::body),
                    labelColor);
    // The accessible name follows the title whenever the card changes.
    setAccessibleName(title());
}

QString MenuCardRow::title() const {
    return title_->text();
}

QStringList MenuCardRow::accessibleActions() {
    // The focus action comes last; `doAction` passes it to the base class.
    return {setupText(setupTexts::orderMoveUp), setupText(setupTexts::orderMoveDown),
            QAccessibleActionInterface::setFocusAction()};
}

void MenuCardRow::moveUp() {
    move_(limits_, -1);
}

void MenuCardRow::moveDown() {
    move_(limits_, 1);
}

void MenuCardRow::paintEvent(QPaintEvent*) {
    if (hasFocus()) {
        QPainter painter(this);
        paintFocusRing(painter, *this, QRectF(rect()), 6);
    }
}

void MenuCardRow::keyPressEvent(QKeyEvent* event) {
    // The modifiers must be Alt alone; any other key goes to the base class.
    if (event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_Up) {
        moveUp();
        return;
    }
    if (event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_Down) {
        moveDown();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuCardRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        // The press position is later the drag pixmap's hot spot.
        pressAt_ = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void MenuCardRow::mouseMoveEvent(QMouseEvent* event) {
    // Manhattan distance: with a start distance of 10, moving 6 right and 5 down (11) starts the
    // drag.
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first, so one press starts at most one drag.
        pressed_ = false;
        startDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void MenuCardRow::startDrag() {
    // Owned by the section, which is what every row sees as the event's source and what `IsOwnRow`
    // checks.
    auto* drag = new QDrag(dragSource_);
    drag->setMimeData(MenuCardDrag::payload(cardKey_));
    drag->setPixmap(grab());
    drag->setHotSpot(pressAt_);
    // Set before `exec`, which blocks while the rows' enter events check this state.
    drag_.dragStarted(cardKey_);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // However the drag ended, on a row, elsewhere or cancelled, it is over.
    drag_.dragEnded();
}

void MenuCardRow::dragEnterEvent(QDragEnterEvent* event) {
    if (!drag_.accepts(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    // Only a move is offered, matching the only action `exec` allows.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Accepted first, then the card moves at once. The dragged row survives the reordering, since
    // `refresh` only moves rows.
    drag_.dropEntered(cardKey_, event->mimeData(), event->source());
}

void MenuCardRow::dragMoveEvent(QDragMoveEvent* event) {
    // Same check as on entering, kept for every move over the row; no card moves here.
    if (!drag_.accepts(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void MenuCardRow::dropEvent(QDropEvent* event) {
    // Only a drop of ours is accepted; any other is refused.
    if (drag_.performDrop(event->mimeData(), event->source())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace brimlow
