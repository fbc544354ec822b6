/*
 * Builds the popover's content: a column 270 pixels wide with the logo, a scroll area of usage
 * cards, an empty-state box, the sync line and three footer buttons. rebuild is the one path that
 * turns model data into cards. It asks menuCards for parameters, reuses card widgets by account
 * id, switches between the list and the empty box, sizes the list, and signals that the preferred
 * size changed. rebuild runs on model signals, on the 30-second timer while cards are shown, and
 * whenever the content is shown. A palette change restyles the scroll bar and recolours the text
 * labels.
 */
#include "menubar/MenuContent.h"

#include "menubar/AccessibleTree.h"
#include "menubar/LineLabel.h"
#include "menubar/LogoLockup.h"
#include "menubar/MenuContentPresenter.h"
#include "menubar/PopupSurface.h"
#include "menubar/SecondaryButtonStyle.h"
#include "menubar/SubscriptionUsageCard.h"
#include "menubar/ViewAppearance.h"
#include "menubar/ViewFont.h"
#include "model/HelperModel.h"
#include "platform/qt/Clock.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <map>

namespace brimlow {

namespace {

// Inner widgets are 270 − 2 × 12 = 246 pixels wide.
constexpr int contentWidth = 270;
constexpr int padding = 12;
constexpr int columnSpacing = 12;
constexpr int cardSpacing = 10; // 9.6 on a whole-pixel grid
constexpr double logoHeight = 20;
constexpr double calloutSize = 12;
constexpr double captionSize = 10;
// In milliseconds: 30 seconds between card refreshes while the popover is open.
constexpr int timelineInterval = 30'000;

// The empty state's rounded box in the card fill.
class EmptyBox : public QWidget {
public:
    explicit EmptyBox(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        label = new QLabel(emptyMenuText(), this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(viewFont(calloutSize));
        layout->addWidget(label);
    }
    QLabel* label;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The card fill is resolved for the widget's current appearance on every paint, so it
        // follows theme changes without extra state.
        PopupSurface::paintCard(painter, *this, QRectF(rect()), 17.68,
                                menuCardFill.resolved(appearanceOf(*this)));
    }
};

// Gives one available height per screen, or none without screens. cardListMaxHeight turns an empty
// list into 432.
std::vector<double> availableScreenHeights() {
    std::vector<double> heights;
    for (const QScreen* screen : QGuiApplication::screens()) {
        heights.push_back(screen->availableGeometry().height());
    }
    return heights;
}

// QLabel draws its text in the palette's WindowText role, so only that role is changed on a copy
// of the widget's palette.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

struct MenuContent::Private {
    Private(HelperModel& model, Actions actions, Clock& clock)
        : model(model), actions(std::move(actions)), clock(clock) {}

    HelperModel& model;
    Actions actions;
    Clock& clock;

    QScrollArea* scroll = nullptr;
    QWidget* cardColumn = nullptr;
    QVBoxLayout* cardLayout = nullptr;
    // Maps account id to card widget. The widgets belong to cardColumn, and rebuild deletes those
    // whose account is gone.
    std::map<QString, SubscriptionUsageCard*> cards;
    EmptyBox* empty = nullptr;
    QLabel* syncLine = nullptr;
    // Runs only while there are cards and the content is visible. hideEvent and an empty rebuild
    // stop it.
    QTimer timeline;
};

MenuContent::MenuContent(HelperModel& model, Actions actions, Clock* clock, QWidget* parent)
    : QWidget(parent),
      d(std::make_unique<Private>(model, std::move(actions), clock ? *clock : model.clock())) {
    setFixedWidth(contentWidth);
    setAutoFillBackground(false);
    // Without this default, the quit button would call an empty std::function.
    if (!d->actions.quit) {
        d->actions.quit = [] { QCoreApplication::quit(); };
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(columnSpacing);
    // SetFixedSize makes the widget take its layout's size hint, so the content grows and shrinks
    // as cards come and go.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* logo = new LogoLockup(logoHeight, this);
    column->addWidget(logo, 0, Qt::AlignLeft);

    d->scroll = new QScrollArea(this);
    d->scroll->setFrameShape(QFrame::NoFrame);
    d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->scroll->setWidgetResizable(true);
    d->scroll->setFixedWidth(contentWidth - 2 * padding);
    d->scroll->viewport()->setAutoFillBackground(false);
    // The cards take the focus, not the list around them.
    d->scroll->setFocusPolicy(Qt::NoFocus);
    d->cardColumn = new QWidget(d->scroll);
    d->cardColumn->setAutoFillBackground(false);
    d->cardLayout = new QVBoxLayout(d->cardColumn);
    d->cardLayout->setContentsMargins(0, 0, 0, 0);
    d->cardLayout->setSpacing(cardSpacing);
    // The trailing stretch keeps the cards at the top. rebuild inserts cards at indices from 0, so
    // the stretch always stays last.
    d->cardLayout->addStretch(1);
    d->scroll->setWidget(d->cardColumn);
    // The cards sit straight on the popover's surface (setWidget turns the background on).
    d->cardColumn->setAutoFillBackground(false);
    d->scroll->setAutoFillBackground(false);
    column->addWidget(d->scroll);

    d->empty = new EmptyBox(this);
    d->empty->setFixedWidth(contentWidth - 2 * padding);
    column->addWidget(d->empty);

    d->syncLine = new QLabel(this);
    d->syncLine->setTextFormat(Qt::PlainText);
    d->syncLine->setWordWrap(true);
    d->syncLine->setFont(viewFont(captionSize));
    d->syncLine->setFixedWidth(contentWidth - 2 * padding);
    column->addWidget(d->syncLine);

    auto* footer = new QHBoxLayout;
    auto* refreshButton = new QPushButton(refreshNowTitle(), this);
    refreshButton->setObjectName(QStringLiteral("menu.refresh"));
    auto* setupButton = new QPushButton(openSetupTitle(), this);
    setupButton->setObjectName(QStringLiteral("menu.openSetup"));
    auto* quitButton = new QPushButton(quitTitle(), this);
    quitButton->setObjectName(QStringLiteral("menu.quit"));
    for (QPushButton* button : {refreshButton, setupButton, quitButton}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        SecondaryButtonStyle::apply(*button, SecondaryButtonStyle::Role::normal,
                                    SecondaryButtonStyle::ControlSize::small);
    }
    footer->addWidget(refreshButton);
    footer->addStretch(1);
    footer->addWidget(setupButton);
    footer->addWidget(quitButton);
    column->addLayout(footer);

    // The poll is requested before refresh; the model starts it on a later turn.
    connect(refreshButton, &QPushButton::clicked, this, [this] {
        // The poll starts on a later turn, after the refresh of accounts and files below.
        d->model.requestCodexPoll();
        d->model.refresh();
    });
    connect(setupButton, &QPushButton::clicked, this, [this] {
        if (d->actions.openSetup) {
            d->actions.openSetup();
        }
    });
    connect(quitButton, &QPushButton::clicked, this, [this] { d->actions.quit(); });

    const auto rebuildCards = [this] { rebuild(); };
    // Any of these model changes rebuilds the cards from scratch data, with existing widgets
    // reused.
    for (const auto signal : {&HelperModel::visibleLimitsChanged, &HelperModel::usageDisplayChanged,
                              &HelperModel::recentUsagePeriodChanged, &HelperModel::codexCreditsChanged,
                              &HelperModel::usageNamesChanged}) {
        connect(&model, signal, this, rebuildCards);
    }
    connect(&model.iPhonePublisher(), &CloudPublisher::stateChanged, this, [this] { updateSyncLine(); });
    d->timeline.setInterval(timelineInterval);
    connect(&d->timeline, &QTimer::timeout, this, rebuildCards);

    // Both run once at construction, so the styling, sync line and cards are in place before the
    // first show.
    followAppearance();
    rebuild();
}

MenuContent::~MenuContent() = default;

AppearanceMatch MenuContent::appearance() const {
    return appearanceOf(*this);
}

int MenuContent::cardCount() const {
    return static_cast<int>(d->cards.size());
}

void MenuContent::followAppearance() {
    // A slim scroll bar without arrows, as popovers have.
    QColor handle = labelColor.resolved(appearance());
    // An alpha of 0.28 is about 71 of 255 in the style sheet's rgba().
    handle.setAlphaF(0.28);
    d->scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 9px; margin: 0 0 0 2px; }"
                       "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 3px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(handle.alpha()));
    updateSyncLine();
}

void MenuContent::updateSyncLine() {
    const CloudPublisher::State& state = d->model.iPhonePublisher().state();
    d->syncLine->setText(QString::fromStdString(state.text()));
    const AppearanceColor color = syncLineWarns(state.kind()) ? brandOrange : secondaryLabelColor;
    setTextColor(d->syncLine, color.resolved(appearance()));
    // The empty box's text colour is set here too, so a palette change recolours it as well.
    setTextColor(d->empty->label, secondaryLabelColor.resolved(appearance()));
}

void MenuContent::rebuild() {
    const std::vector<SubscriptionLimits> visible = d->model.visibleLimits();
    const std::vector<UsageCardParameters> parameters =
        menuCards(visible, d->model.usageDisplay(), d->model.recentUsagePeriod(), d->clock.now(),
                  [this](const SubscriptionLimits& limits) { return d->model.codexCreditsText(limits); });

    // Cards are kept by account identity, so a rebuild moves and updates them instead of making new ones.
    std::map<QString, SubscriptionUsageCard*> kept;
    int index = 0;
    for (const UsageCardParameters& card : parameters) {
        const QString id = QString::fromStdString(card.limits.id());
        SubscriptionUsageCard* widget = nullptr;
        // A reused card is taken out of d->cards, so whatever is left after the loop belongs to
        // accounts no longer shown.
        if (const auto found = d->cards.find(id); found != d->cards.end()) {
            widget = found->second;
            d->cards.erase(found);
            widget->setParameters(card);
        } else {
            // A new card is parented to the card column. Its context-menu connection is made once,
            // when the card is created, and lasts as long as the widget.
            widget = new SubscriptionUsageCard(card, d->cardColumn);
            widget->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(widget, &QWidget::customContextMenuRequested, this,
                    [this, widget](const QPoint& position) { showCardMenu(widget, position); });
        }
        // insertWidget also moves a card that is already in the layout. If the order A, B becomes
        // B, A, B goes to index 0 and A to index 1.
        d->cardLayout->insertWidget(index++, widget);
        kept.emplace(id, widget);
    }
    // Cards whose account vanished are deleted. Deleting a widget removes it from the layout.
    for (const auto& [id, widget] : d->cards) {
        delete widget;
    }
    d->cards = std::move(kept);

    const bool hasCards = !d->cards.empty();
    d->scroll->setVisible(hasCards);
    d->empty->setVisible(!hasCards);
    // The timer starts only while the content is visible. A rebuild while hidden with cards leaves
    // it stopped, and showEvent starts it later.
    if (hasCards && isVisible()) {
        d->timeline.start();
    } else if (!hasCards) {
        d->timeline.stop();
    }
    // The list is resized before preferredSizeChanged is emitted, so the new sizeHint already
    // includes the new list height.
    fitCardList();
    updateSyncLine();
    emit preferredSizeChanged();
}

void MenuContent::fitCardList() {
    const int width = d->scroll->width();
    // Height-for-width is used when the cards' wrapped text makes their height depend on the
    // 246-pixel width.
    const int needed = d->cardLayout->hasHeightForWidth() ? d->cardLayout->totalHeightForWidth(width)
                                                          : d->cardLayout->totalSizeHint().height();
    // For example, with a smallest available height of 800, the cap is min(max(580, 260), 432) =
    // 432. With 500, it is 280.
    const int maximum = static_cast<int>(std::floor(cardListMaxHeight(availableScreenHeights())));
    d->scroll->setFixedHeight(std::min(needed, maximum));
}

int MenuContent::cardListHeight() const {
    // A hidden list counts as 0, not as its last fixed height.
    return d->scroll->isVisibleTo(this) ? d->scroll->height() : 0;
}

void MenuContent::showCardMenu(QWidget* card, const QPoint& position) {
    // With fewer than two cards there is nothing to reorder, so no menu appears.
    if (!offersCardOrder(d->cards.size())) {
        return;
    }
    QMenu menu(this);
    menu.addAction(revealCardOrderTitle(), this, [this] { revealCardOrder(); });
    // exec blocks until the menu closes, so a menu on the stack outlives its use.
    menu.exec(card->mapToGlobal(position));
}

void MenuContent::revealCardOrder() {
    d->model.setRevealsMenuCardOrder(true);
    if (d->actions.openSetup) {
        d->actions.openSetup();
    }
}

void MenuContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The cards' times are current when the popover opens, and then every 30 seconds.
    rebuild();
}

void MenuContent::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    d->timeline.stop();
}

bool MenuContent::focusNextPrevChild(bool next) {
    // Tab order follows screen position, not the order in which the widgets were created.
    return moveFocusInScreenOrder(*this, next);
}

void MenuContent::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The look comes with the palette the content inherits (the application's, laid by AppAppearance).
    if (event->type() == QEvent::PaletteChange) {
        // Only palette changes affect the look. Other change events go to the base class alone.
        followAppearance();
    }
}

} // namespace brimlow
