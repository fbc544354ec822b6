/*
 * A usage card widget. The constructor builds a fixed tree of labels, a progress bar and symbols
 * once and keeps the pointers in Parts. present fills that tree from a UsageCardContent computed
 * by presentUsageCard from the parameters and a running clock. Sections with no content are
 * hidden, not removed, so the tree never changes shape after construction. A one-second timer
 * recomputes the content with the parameters' now moved forward by the time since they arrived,
 * and copies across only the reset texts. The timer runs only while the card is visible and a
 * reset is under a day away; present, show and hide each decide that again.
 */
#include "menubar/SubscriptionUsageCard.h"

#include "menubar/AccessibleTree.h"
#include "menubar/CardSymbol.h"
#include "menubar/Divider.h"
#include "menubar/LineLabel.h"
#include "menubar/PopupSurface.h"
#include "menubar/ProgressBar.h"
#include "menubar/ViewAppearance.h"
#include "menubar/ViewFont.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <memory>
#include <unicode/timezone.h>

namespace brimlow {

namespace {

// Base sizes of the card's texts, multiplied by the card's scale and the user's text size.
constexpr double amountSize = 44;
constexpr double headlineSize = 17;
constexpr double suffixSize = 20;
constexpr double subheadlineSize = 15;
constexpr double footnoteSize = 13;
constexpr double captionSize = 12;

// Below one day a reset shows as a countdown that moves every second.
constexpr double countdownRange = 86'400;

// Rounds half away from zero: 8 × 1.25 gives 10, and 14 × 1.1 = 15.4 gives 15.
int px(double value) {
    return static_cast<int>(std::lround(value));
}

// A filled circle of one colour.
class Dot : public QWidget {
public:
    // The fixed policy holds the dot at its hint, which is the diameter rounded up to a whole
    // pixel.
    Dot(double size, QWidget* parent) : QWidget(parent), size_(size) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setColor(AppearanceColor color) {
        color_ = color;
        update();
    }
    QSize sizeHint() const override { return {px(std::ceil(size_)), px(std::ceil(size_))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_.resolved(appearanceOf(*this)));
        // The circle is centred in the widget's rect, so any extra room a layout gives it does not
        // move or stretch the circle.
        painter.drawEllipse(QRectF(rect()).center(), size_ / 2, size_ / 2);
    }

private:
    double size_;
    AppearanceColor color_;
};

// A capsule in the faint fill behind its child.
class Capsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half the current height gives fully round ends at whatever size the badge layout
        // assigns.
        const double radius = height() / 2.0;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, tertiaryFillColor.resolved(appearanceOf(*this)));
    }
};

QLabel* wrappingLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Word wrap with expanding width lets the note take the row's width and grow taller for long
    // text.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

// Copies the widget's palette so that every other role is kept and only this one changes.
void setColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace

// Pointers to widgets the constructor creates with the card, or a section of it, as parent.
// present, tick and changeEvent reach the parts only through these.
struct SubscriptionUsageCard::Parts {
    Dot* dot = nullptr;
    LineLabel* title = nullptr;
    Capsule* planBadge = nullptr;
    LineLabel* plan = nullptr;

    QWidget* primary = nullptr;
    QBoxLayout* amountRow = nullptr;
    LineLabel* amount = nullptr;
    QWidget* recent = nullptr;
    LineLabel* recentTitle = nullptr;
    LineLabel* recentValue = nullptr;
    ProgressBar* bar = nullptr;
    CardSymbol* statusSymbol = nullptr;
    LineLabel* status = nullptr;
    LineLabel* primaryReset = nullptr;

    Divider* divider = nullptr;
    QWidget* secondary = nullptr;
    LineLabel* secondaryLabel = nullptr;
    LineLabel* secondaryAmount = nullptr;
    LineLabel* secondaryReset = nullptr;

    QWidget* credits = nullptr;
    LineLabel* creditsLabel = nullptr;
    LineLabel* creditsValue = nullptr;

    CardSymbol* noteSymbol = nullptr;
    QLabel* note = nullptr;
};

SubscriptionUsageCard::SubscriptionUsageCard(UsageCardParameters parameters, QWidget* parent)
    : QWidget(parent), parameters_(std::move(parameters)), parts_(std::make_unique<Parts>()) {
    // s scales spacing, margins and drawn sizes. t also folds in the user's text size and sets the
    // font and symbol sizes.
    const double s = parameters_.metricsScale;
    const UserTextSize textSize = UserTextSize::current();
    const double t = s * textSize.scale;
    Parts& p = *parts_;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(px(padding()), px(padding()), px(padding()), px(padding()));
    column->setSpacing(px(14 * s));

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(px(8 * s));
    p.dot = new Dot(10 * s, this);
    p.title = new LineLabel(this);
    // With an ignored width, the title gives way when the badge needs room, and its stretch of 1
    // takes any spare width.
    p.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    p.planBadge = new Capsule(this);
    auto* badgeLayout = new QHBoxLayout(p.planBadge);
    badgeLayout->setContentsMargins(px(8 * s), px(3 * s), px(8 * s), px(3 * s));
    p.plan = new LineLabel(p.planBadge);
    badgeLayout->addWidget(p.plan);
    // The badge never grows wider than its hint.
    p.planBadge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    header->addWidget(p.dot, 0, Qt::AlignVCenter);
    header->addWidget(p.title, 1, Qt::AlignVCenter);
    header->addSpacing(px(8 * s));
    header->addWidget(p.planBadge, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Primary block.
    p.primary = new QWidget(this);
    auto* primary = new QVBoxLayout(p.primary);
    primary->setContentsMargins(0, 0, 0, 0);
    primary->setSpacing(px(10 * s));
    p.amount = new LineLabel(p.primary);
    p.amount->setMinimumScale(0.5);
    // The amount takes whatever width the row leaves it, not its text's own width.
    p.amount->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    p.recent = new QWidget(p.primary);
    auto* recent = new QVBoxLayout(p.recent);
    recent->setContentsMargins(0, 0, 0, 0);
    recent->setSpacing(px(3 * s));
    p.recentTitle = new LineLabel(p.recent);
    p.recentValue = new LineLabel(p.recent);
    recent->addWidget(p.recentTitle);
    recent->addWidget(p.recentValue);
    p.recent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // At accessibility text sizes, the recent block stacks under the amount so the large amount
    // keeps the full width. This is decided once here; later text-size changes do not rebuild the
    // row.
    if (textSize.isAccessibilitySize()) {
        p.amountRow = new QVBoxLayout;
        p.amountRow->setSpacing(px(8 * s));
        p.amountRow->addWidget(p.amount);
        p.amountRow->addWidget(p.recent, 0, Qt::AlignLeft);
    } else {
        p.amountRow = new QHBoxLayout;
        p.amountRow->setSpacing(px(12 * s));
        p.amountRow->addWidget(p.amount, 1, Qt::AlignVCenter);
        p.amountRow->addWidget(p.recent, 0, Qt::AlignVCenter);
    }
    primary->addLayout(p.amountRow);
    // The starting fraction 0 and the teal tint are replaced by present.
    p.bar = new ProgressBar(0, brandTeal, 10 * s, p.primary);
    primary->addWidget(p.bar);
    auto* status = new QHBoxLayout;
    status->setSpacing(px(8 * s));
    auto* statusLabel = new QHBoxLayout;
    statusLabel->setSpacing(px(4 * s));
    // The check-mark shape is only a starting point; present sets the symbol and its colour.
    p.statusSymbol =
        new CardSymbol(CardSymbolShape::checkmarkCircle, brandTeal, subheadlineSize * t, p.primary);
    p.status = new LineLabel(p.primary);
    p.status->setMinimumScale(0.8);
    p.primaryReset = new LineLabel(p.primary);
    p.primaryReset->setMinimumScale(0.8);
    statusLabel->addWidget(p.statusSymbol, 0, Qt::AlignVCenter);
    statusLabel->addWidget(p.status, 1, Qt::AlignVCenter);
    status->addLayout(statusLabel, 1);
    status->addSpacing(px(8 * s));
    status->addWidget(p.primaryReset, 0, Qt::AlignVCenter);
    primary->addLayout(status);
    column->addWidget(p.primary);

    // Second window.
    p.divider = new Divider(this);
    column->addWidget(p.divider);
    p.secondary = new QWidget(this);
    auto* secondary = new QHBoxLayout(p.secondary);
    secondary->setContentsMargins(0, 0, 0, 0);
    secondary->setSpacing(px(8 * s));
    p.secondaryLabel = new LineLabel(p.secondary);
    p.secondaryAmount = new LineLabel(p.secondary);
    p.secondaryAmount->setMinimumScale(0.8);
    p.secondaryReset = new LineLabel(p.secondary);
    p.secondaryReset->setMinimumScale(0.8);
    secondary->addWidget(p.secondaryLabel);
    // The stretch keeps the label at the leading edge and pushes the amount and the reset to the
    // trailing edge.
    secondary->addStretch(1);
    secondary->addWidget(p.secondaryAmount);
    secondary->addWidget(p.secondaryReset);
    column->addWidget(p.secondary);

    // Credits.
    p.credits = new QWidget(this);
    auto* credits = new QHBoxLayout(p.credits);
    credits->setContentsMargins(0, 0, 0, 0);
    credits->setSpacing(px(4 * s));
    p.creditsLabel = new LineLabel(p.credits);
    p.creditsValue = new LineLabel(p.credits);
    credits->addWidget(p.creditsLabel);
    credits->addWidget(p.creditsValue, 1);
    column->addWidget(p.credits);

    // Freshness note.
    auto* note = new QHBoxLayout;
    note->setSpacing(px(5 * s));
    // The symbol is drawn 1.15 times the note's font size. present replaces its shape and colour.
    p.noteSymbol =
        new CardSymbol(CardSymbolShape::laptop, secondaryLabelColor, footnoteSize * t * 1.15, this);
    p.note = wrappingLabel(this);
    p.note->setFont(viewFont(footnoteSize * t));
    note->addWidget(p.noteSymbol, 0, Qt::AlignTop);
    note->addWidget(p.note, 1);
    column->addLayout(note);

    // Read out once: the badge, the recent-consumption block and the credits row carry their own
    // combined names, so the lines inside them are not read again.
    for (QWidget* part : std::initializer_list<QWidget*>{p.plan, p.recentTitle, p.recentValue, p.creditsLabel,
                                                         p.creditsValue}) {
        hideFromAccessibility(*part);
    }
    // Tab reaches the card; its context menu opens from the keyboard too.
    setFocusPolicy(Qt::TabFocus);

    // The timer is only set up here. The present call below runs updateTicking while the card is
    // still hidden, so it starts no timer; showEvent starts it.
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &SubscriptionUsageCard::tick);
    // presentNow adds the time since this point to parameters_.now, so countdowns advance without
    // new parameters.
    sinceParameters_.start();
    present();
}

SubscriptionUsageCard::~SubscriptionUsageCard() = default;

// Both scale with the card. A metricsScale of 1.5 gives 27 padding and a 39 corner radius.
double SubscriptionUsageCard::padding() const noexcept {
    return 18 * parameters_.metricsScale;
}

double SubscriptionUsageCard::cornerRadius() const noexcept {
    return 26 * parameters_.metricsScale;
}

// This is the same product present uses for the title font, read fresh so it follows the current
// text size.
double SubscriptionUsageCard::titleFontSize() const noexcept {
    return headlineSize * parameters_.metricsScale * UserTextSize::current().scale;
}

void SubscriptionUsageCard::setParameters(UsageCardParameters parameters) {
    parameters_ = std::move(parameters);
    // The clock restarts before present, so the new parameters' now is taken as the current time.
    sinceParameters_.restart();
    present();
}

UsageCardContent SubscriptionUsageCard::presentNow() const {
    // The default zone and locale are read on every call, not cached.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    // For example, parameters with now at 1000, received 2,500 ms ago, are presented as of 1002.5.
    const double countdownNow = parameters_.now + static_cast<double>(sinceParameters_.elapsed()) / 1000;
    return presentUsageCard(parameters_, countdownNow, icu::Locale::getDefault(), *zone);
}

void SubscriptionUsageCard::present() {
    content_ = presentNow();

    const double t = parameters_.metricsScale * UserTextSize::current().scale;
    const QFont subheadline = viewFont(subheadlineSize * t);
    const QFont subheadlineBold = viewFont(subheadlineSize * t, QFont::DemiBold);
    const QFont caption = viewFont(captionSize * t);
    const QFont captionBold = viewFont(captionSize * t, QFont::DemiBold);
    // Identifiers join the prefix, a part name and the account key. For example, prefix "card"
    // with key "a1" gives "card.plan.a1". They are set again on every present, because the key can
    // change.
    const QString& key = content_.accountKey;
    const QString& prefix = parameters_.identifierPrefix;
    Parts& p = *parts_;

    p.dot->setColor(content_.providerColor);
    p.title->setText(content_.title, viewFont(headlineSize * t, QFont::DemiBold), labelColor);
    setAccessibleName(content_.title);
    p.plan->setText(content_.plan, captionBold, secondaryLabelColor);
    p.planBadge->setObjectName(prefix + QStringLiteral(".plan.") + key);
    p.amount->setObjectName(prefix + QStringLiteral(".subscription.") + key);
    p.bar->setObjectName(prefix + QStringLiteral(".gauge.") + key);
    p.recent->setObjectName(prefix + QStringLiteral(".recentUsage.") + key);
    p.planBadge->setAccessibleName(content_.plan);

    // A hidden section keeps its old texts until content returns and overwrites them.
    p.primary->setVisible(content_.primary.has_value());
    if (content_.primary) {
        const UsageCardContent::Primary& primary = *content_.primary;
        // Two runs in one label: the number large and bold, and the unit smaller and demi-bold.
        p.amount->setRuns({{primary.amount.number, viewFont(amountSize * t, QFont::Bold), labelColor},
                           {primary.amount.unit, viewFont(suffixSize * t, QFont::DemiBold), labelColor}});
        p.recent->setVisible(content_.recentUsage.has_value());
        if (content_.recentUsage) {
            p.recentTitle->setText(content_.recentUsage->title, caption, secondaryLabelColor);
            p.recentValue->setText(content_.recentUsage->value, captionBold, secondaryLabelColor);
            // The inner lines are hidden from accessibility, so the block speaks the title and the
            // value joined by a space.
            p.recent->setAccessibleName(content_.recentUsage->title + QLatin1Char(' ') +
                                        content_.recentUsage->value);
        }
        p.bar->setFraction(primary.fraction);
        p.bar->setTint(primary.tint);
        p.bar->setAccessibleName(primary.spokenLabel);
        p.bar->setAccessibleDescription(primary.spokenValue);
        p.statusSymbol->setSymbol(primary.statusSymbol, primary.statusColor);
        p.status->setText(primary.statusText, subheadlineBold, primary.statusColor);
        // Without a reset text the label is hidden, but it keeps its previous text and accessible
        // name.
        p.primaryReset->setVisible(primary.resetText.has_value());
        if (primary.resetText) {
            p.primaryReset->setText(*primary.resetText, subheadlineBold, secondaryLabelColor);
            p.primaryReset->setAccessibleName(primary.resetSpoken);
        }
    }

    p.divider->setVisible(content_.secondary.has_value());
    p.secondary->setVisible(content_.secondary.has_value());
    if (content_.secondary) {
        const UsageCardContent::Secondary& secondary = *content_.secondary;
        p.secondaryLabel->setText(secondary.label, subheadline, secondaryLabelColor);
        p.secondaryAmount->setText(secondary.amount, subheadlineBold, secondary.amountColor);
        p.secondaryReset->setVisible(secondary.resetText.has_value());
        if (secondary.resetText) {
            p.secondaryReset->setText(*secondary.resetText, subheadline, secondaryLabelColor);
            p.secondaryReset->setAccessibleName(secondary.resetSpoken);
        }
    }

    p.credits->setVisible(content_.credits.has_value());
    if (content_.credits) {
        p.creditsLabel->setText(content_.credits->label, subheadline, secondaryLabelColor);
        p.creditsValue->setText(content_.credits->value, subheadlineBold, brandTeal);
        p.credits->setAccessibleName(content_.credits->spoken);
    }

    p.noteSymbol->setSymbol(content_.noteSymbol, content_.noteColor);
    p.note->setText(content_.note.text);
    // The note is a plain QLabel, so its colour goes in through the palette as a colour already
    // resolved for the current appearance. changeEvent repeats this.
    setColor(p.note, QPalette::WindowText, secondaryLabelColor.resolved(appearanceOf(*this)));
    // This must come after the parameters are stored, because they decide whether the countdown
    // runs.
    updateTicking();
}

void SubscriptionUsageCard::tick() {
    // Only the countdowns move between rebuilds; everything else waits for the next parameters.
    const UsageCardContent moved = presentNow();
    const double t = parameters_.metricsScale * UserTextSize::current().scale;
    Parts& p = *parts_;
    // Both the shown and the fresh content must have the text. If the fresh content has none, the
    // last countdown stays shown until the next present.
    if (content_.primary && moved.primary && moved.primary->resetText) {
        content_.primary->resetText = moved.primary->resetText;
        // These are the fonts present uses, demi-bold for the primary line and regular for the
        // secondary, so a tick does not change the look.
        p.primaryReset->setText(*moved.primary->resetText, viewFont(subheadlineSize * t, QFont::DemiBold),
                                secondaryLabelColor);
        // The spoken text is still the one from the last present; a tick changes only the visible
        // countdown.
        p.primaryReset->setAccessibleName(content_.primary->resetSpoken);
    }
    if (content_.secondary && moved.secondary && moved.secondary->resetText) {
        content_.secondary->resetText = moved.secondary->resetText;
        p.secondaryReset->setText(*moved.secondary->resetText, viewFont(subheadlineSize * t),
                                  secondaryLabelColor);
        p.secondaryReset->setAccessibleName(content_.secondary->resetSpoken);
    }
}

void SubscriptionUsageCard::updateTicking() {
    const auto counting = [this](const std::optional<SubscriptionLimits::Window>& window) {
        // For example, a reset at now + 3600 counts and one at now + 90,000 does not. This
        // compares against the parameters' now, not the advanced clock, so ticking goes on until
        // the next parameters, even after a countdown has run out.
        return window && window->resetsAt && *window->resetsAt > parameters_.now &&
               *window->resetsAt - parameters_.now < countdownRange;
    };
    const bool needed = isVisible() && (counting(parameters_.limits.primaryWindow()) ||
                                        counting(parameters_.limits.secondaryWindow()));
    // QTimer::start on a running timer would restart its interval, so it is started only when
    // idle.
    if (needed && !countdown_.isActive()) {
        countdown_.start();
    } else if (!needed) {
        countdown_.stop();
    }
}

void SubscriptionUsageCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // paintCard draws the rounded fill and, where the surface calls for it, a hairline edge.
    PopupSurface::paintCard(painter, *this, QRectF(rect()), cornerRadius(),
                            parameters_.fill.resolved(appearanceOf(*this)));
    // A 2-pixel pen on a rect inset by 1 keeps the whole stroke inside the widget. The radius
    // drops by one to follow the card's corner.
    if (hasFocus()) {
        // Where the keyboard is: a ring just inside the card's edge.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius() - 1, cornerRadius() - 1);
        painter.drawPath(ring);
    }
}

void SubscriptionUsageCard::keyPressEvent(QKeyEvent* event) {
    // Either the Menu key, or Shift+F10 with no other modifier, opens the menu.
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    // The card emits the request at its own centre, in widget coordinates, only when its owner
    // handles CustomContextMenu. Otherwise the key goes to the base handler.
    if (menuKey && contextMenuPolicy() == Qt::CustomContextMenu) {
        emit customContextMenuRequested(rect().center());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SubscriptionUsageCard::changeEvent(QEvent* event) {
    // present gives the note a fixed, resolved colour, so an appearance change reaching the card
    // as a palette change must resolve it again.
    if (event->type() == QEvent::PaletteChange) {
        setColor(parts_->note, QPalette::WindowText, secondaryLabelColor.resolved(appearanceOf(*this)));
    }
    QWidget::changeEvent(event);
}

void SubscriptionUsageCard::showEvent(QShowEvent* event) {
    // The base call comes first, and isVisible is already true here, so updateTicking can start
    // the timer.
    QWidget::showEvent(event);
    updateTicking();
}

void SubscriptionUsageCard::hideEvent(QHideEvent* event) {
    // isVisible is false by now, so updateTicking stops the countdown while the card is hidden.
    QWidget::hideEvent(event);
    updateTicking();
}

} // namespace brimlow
