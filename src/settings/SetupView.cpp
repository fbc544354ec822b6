/*
 * Builds the settings window's content and keeps its sheets and alerts in step with the model and
 * the view state. The constructor centres a fixed-width column holding the header and a list of
 * seven sections. That list sits in a scroll area with a top fade when `scrolls` is set, or is
 * laid out directly otherwise. Signals from HelperModel and SetupViewState drive the follow
 * methods: each opens its dialog when its value turns on and resets the value when the dialog
 * finishes, and the sheet and failure ones also close their dialog when it turns off.
 */
#include "settings/SetupView.h"

#include "menubar/AccessibleTree.h"
#include "model/HelperModel.h"
#include "settings/AccountFolderSheet.h"
#include "settings/AndroidSection.h"
#include "settings/ClaudeCodeSection.h"
#include "settings/CodexSection.h"
#include "settings/FailureAlert.h"
#include "settings/GeneralSection.h"
#include "settings/IPhoneSection.h"
#include "settings/MenuCardOrderSection.h"
#include "settings/PhoneLinkSheet.h"
#include "settings/RemovalBlock.h"
#include "settings/SettingsLook.h"
#include "settings/SetupConfirmation.h"
#include "settings/SetupHeader.h"
#include "settings/SetupTexts.h"
#include "settings/SetupUpdater.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace brimlow {

namespace {

// The scrolled content fades out over the top 24 points of the scroll area, under the header.
class TopFade : public QWidget {
public:
    // A child of the scroll area laid over the top of the viewport. Mouse events pass through it
    // to the content below, and SetupView::eventFilter sets its width.
    explicit TopFade(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("setupFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(24);
    }

protected:
    // Runs from the window colour, fully opaque at the top, to the same colour fully transparent
    // at the bottom, so the fade matches whatever palette is in use.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor window = palette().color(QPalette::Window);
        QColor clear = window;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, window);
        gradient.setColorAt(1, clear);
        painter.fillRect(rect(), gradient);
    }
};

// Wraps the model's removal so the confirmation's callback can start it and return without waiting
// for it to end.
QCoro::Task<void> removeEverything(HelperModel* model) {
    co_await model->removeEverything();
}

} // namespace

// Every widget of the view sits behind one pointer. The four QPointer members go null by
// themselves once their dialog is deleted, and the follow methods use that to tell whether one is
// open.
struct SetupView::Parts {
    QScrollArea* scroll = nullptr;
    QWidget* list = nullptr;
    TopFade* fade = nullptr;
    ClaudeCodeSection* claude = nullptr;
    CodexSection* codex = nullptr;
    MenuCardOrderSection* order = nullptr;
    IPhoneSection* iPhone = nullptr;
    AndroidSection* android = nullptr;
    GeneralSection* general = nullptr;
    RemovalBlock* removal = nullptr;
    QPointer<FailureAlert> alert;
    QPointer<AccountFolderSheet> folderSheet;
    QPointer<PhoneLinkSheet> linkSheet;
    QPointer<QMessageBox> removalConfirmation;
};

// Besides choosing the layout, `scrolls` decides whether failures get an alert and whether the
// order section can be revealed, since both of those methods return early without it.
SetupView::SetupView(HelperModel& model, AppUpdater* updater, bool scrolls, QWidget* parent)
    : QWidget(parent), model_(model), scrolls_(scrolls), parts_(std::make_unique<Parts>()) {
    setObjectName(QStringLiteral("setupView"));
    // The window's surface shows through: the view paints no background of its own.
    setAutoFillBackground(false);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* column = new QWidget(this);
    // With a fixed width and stretches of equal weight on both sides, any extra window width is
    // split evenly and the column stays centred.
    column->setFixedWidth(columnWidth);
    outer->addStretch(1);
    outer->addWidget(column);
    outer->addStretch(1);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(new SetupHeader(column));

    Parts& parts = *parts_;
    parts.list = new QWidget;
    parts.list->setObjectName(QStringLiteral("setupList"));
    auto* list = new QVBoxLayout(parts.list);
    list->setContentsMargins(20, 24, 20, 20);
    list->setSpacing(14);
    // The sections given `state_` share it with the view. Its change signals, connected below, are
    // what open and close the sheets.
    parts.claude = new ClaudeCodeSection(model_, state_, parts.list);
    parts.codex = new CodexSection(model_, state_, parts.list);
    parts.order = new MenuCardOrderSection(model_, state_, parts.list);
    parts.iPhone = new IPhoneSection(model_, parts.list);
    parts.android = new AndroidSection(model_, state_, parts.list);
    // A null `updater` is allowed: SetupUpdater then answers every read with its off value.
    parts.general = new GeneralSection(model_, SetupUpdater(updater), parts.list);
    parts.removal = new RemovalBlock(model_, state_, parts.list);
    for (QWidget* section :
         std::initializer_list<QWidget*>{parts.claude, parts.codex, parts.order, parts.iPhone, parts.android,
                                         parts.general, parts.removal}) {
        list->addWidget(section);
    }
    // The final stretch keeps the sections at the top when the list is taller than they are.
    list->addStretch(1);

    if (scrolls_) {
        parts.scroll = new QScrollArea(column);
        parts.scroll->setWidget(parts.list);
        // Resizable, so the list takes the viewport's width, and the vertical bar appears only
        // once the sections are taller than the viewport.
        parts.scroll->setWidgetResizable(true);
        parts.scroll->setFrameShape(QFrame::NoFrame);
        // The controls take the focus, not the nameless list around them (Tab passes it by too).
        parts.scroll->setFocusPolicy(Qt::NoFocus);
        parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        parts.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Both are left unfilled so the window surface shows behind the list, as it does behind
        // the view itself.
        parts.scroll->viewport()->setAutoFillBackground(false);
        parts.list->setAutoFillBackground(false);
        columnLayout->addWidget(parts.scroll, 1);
        // The fade is a child of the scroll area, not of the layout, so it overlays the viewport's
        // top. The filter installed next sizes it on each resize.
        parts.fade = new TopFade(parts.scroll);
        parts.scroll->installEventFilter(this);
    } else {
        // Without scrolling the list takes its natural height, and the stretch below holds it to
        // the top.
        columnLayout->addWidget(parts.list);
        columnLayout->addStretch(1);
    }

    connect(&model_, &HelperModel::visibleLimitsChanged, this, &SetupView::updateOrderSection);
    // Called once now because the signal only reports later changes.
    updateOrderSection();
    connect(&model_, &HelperModel::failureChanged, this, &SetupView::followFailure);
    connect(&model_, &HelperModel::revealsMenuCardOrderChanged, this, &SetupView::revealMenuCardOrder);
    connect(&state_, &SetupViewState::addingFolderChanged, this, &SetupView::followAddingFolder);
    connect(&state_, &SetupViewState::showingPhoneLinkChanged, this, &SetupView::followShowingPhoneLink);
    connect(&state_, &SetupViewState::confirmingRemovalChanged, this, &SetupView::followConfirmingRemoval);
    // What draws from a colour of its own (the scroll bars among them) takes the look now; later looks
    // come with the palette.
    SettingsLook::forAppearance(appearance()).apply(*this);
}

SetupView::~SetupView() = default;

// The width is always the column's, and the height is whatever the layout asks for, so a
// non-scrolling view grows with its sections.
QSize SetupView::sizeHint() const {
    const QSize natural = QWidget::sizeHint();
    return {columnWidth, natural.height()};
}

QWidget* SetupView::section(Section which) const {
    switch (which) {
    case Section::claude:
        return parts_->claude;
    case Section::codex:
        return parts_->codex;
    case Section::menuCardOrder:
        return parts_->order;
    case Section::iPhone:
        return parts_->iPhone;
    case Section::android:
        return parts_->android;
    case Section::general:
        return parts_->general;
    case Section::removal:
        return parts_->removal;
    }
    // Reached only by a value outside the enum's list, since every case returns.
    return nullptr;
}

QScrollArea* SetupView::scrollArea() const noexcept {
    return parts_->scroll;
}
FailureAlert* SetupView::failureAlert() const noexcept {
    return parts_->alert;
}
AccountFolderSheet* SetupView::folderSheet() const noexcept {
    return parts_->folderSheet;
}
PhoneLinkSheet* SetupView::linkSheet() const noexcept {
    return parts_->linkSheet;
}
QMessageBox* SetupView::removalConfirmation() const noexcept {
    return parts_->removalConfirmation;
}
AppearanceMatch SetupView::appearance() const noexcept {
    return appearanceOf(*this);
}

void SetupView::updateOrderSection() {
    // Reordering needs at least two cards: one visible limit hides the section, and two show it.
    parts_->order->setVisible(model_.visibleLimits().size() >= 2);
}

void SetupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window. Only a
    // show the program asks for refreshes the model and replays what is pending.
    if (event->spontaneous())
        return;
    model_.refresh();
    // After the refresh, a reveal asked for while hidden runs now, and a failure that came while
    // hidden, which followFailure skipped, gets its alert.
    revealMenuCardOrder();
    followFailure();
}

void SetupView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The look came with the palette: what draws from a colour of its own (toned texts, controls with a
    // style sheet) follows it, here and in the open sheets, alerts and popups.
    if (event->type() == QEvent::PaletteChange)
        SettingsLook::forAppearance(appearance()).apply(*this);
}

bool SetupView::focusNextPrevChild(bool next) {
    return moveFocusInScreenOrder(*this, next);
}

bool SetupView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parts_->scroll && event->type() == QEvent::Resize) {
        // The scroll area's own new width: its viewport is laid out only after this event.
        parts_->fade->setGeometry(0, 0, static_cast<QResizeEvent*>(event)->size().width(), 24);
        // Raised so it stays above the viewport, which is also a child of the scroll area.
        parts_->fade->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void SetupView::revealMenuCardOrder() {
    // Only a scrolled view can move to the section, so a flat view leaves the request set in the
    // model.
    if (!scrolls_ || !model_.revealsMenuCardOrder())
        return;
    // Cleared before scrolling, so a repeated signal or the next show does not scroll again.
    model_.setRevealsMenuCardOrder(false);
    // Waits 300 ms, then animates over 250 ms. The timer and the animation are both tied to
    // `this`, so destroying the view cancels them.
    QTimer::singleShot(300, this, [this] {
        // Lay the list out first, so the section's place is its final one.
        parts_->list->layout()->activate();
        QScrollBar* bar = parts_->scroll->verticalScrollBar();
        // Clamped to the bar's maximum: a section 900 down in a list that can scroll only 600
        // sends the bar to 600. A hidden section scrolls to the top (0).
        const int target = std::min(bar->maximum(), parts_->order->isVisible() ? parts_->order->y() : 0);
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(target);
        // The animation deletes itself when it stops, while the bar it drives stays owned by the
        // scroll area.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void SetupView::followFailure() {
    // Failures show only as an alert in the scrolled view; the flat view leaves them in the model.
    if (!scrolls_)
        return;
    const std::optional<std::string>& failure = model_.failure();
    Parts& parts = *parts_;
    // A failure cleared elsewhere closes any open alert. WA_DeleteOnClose then deletes it, and the
    // QPointer goes null.
    if (!failure) {
        if (parts.alert)
            parts.alert->close();
        return;
    }
    // A hidden view keeps the failure for showEvent, which calls this again.
    if (!isVisible())
        return;
    // One alert at a time: a new failure while it is open only replaces its message below.
    if (!parts.alert) {
        parts.alert = new FailureAlert(this);
        parts.alert->setAttribute(Qt::WA_DeleteOnClose);
        SettingsLook::forAppearance(appearance()).apply(*parts.alert);
        // Dismissing the alert clears the failure it showed.
        connect(parts.alert, &QDialog::finished, this, [this] {
            // Only a present failure is cleared, so an alert closed because its failure went away
            // sets nothing.
            if (model_.failure())
                model_.setFailure(std::nullopt);
        });
    }
    parts.alert->setMessage(QString::fromStdString(*failure));
    // open() shows the alert window-modal and returns at once. A repeat call while it is visible
    // only updates the text.
    if (!parts.alert->isVisible())
        parts.alert->open();
}

void SetupView::followAddingFolder() {
    Parts& parts = *parts_;
    const auto& kind = state_.addingFolder();
    // No kind means no sheet: an open one closes, and its finished handler then sets the value to
    // empty again.
    if (!kind) {
        if (parts.folderSheet)
            parts.folderSheet->close();
        return;
    }
    // A sheet already open keeps the kind it was built with, and further requests while it is open
    // are ignored.
    if (parts.folderSheet)
        return;
    parts.folderSheet = new AccountFolderSheet(model_, *kind, this);
    parts.folderSheet->setAttribute(Qt::WA_DeleteOnClose);
    SettingsLook::forAppearance(appearance()).apply(*parts.folderSheet);
    // Whatever ends the sheet clears the state, so the next request builds a fresh sheet.
    connect(parts.folderSheet, &QDialog::finished, this, [this] { state_.setAddingFolder(std::nullopt); });
    parts.folderSheet->open();
}

void SetupView::followShowingPhoneLink() {
    Parts& parts = *parts_;
    if (!state_.showingPhoneLink()) {
        if (parts.linkSheet)
            parts.linkSheet->close();
        return;
    }
    if (parts.linkSheet)
        return;
    // The sheet gets the model's Android publisher rather than the whole model.
    parts.linkSheet = new PhoneLinkSheet(model_.androidPublisher(), this);
    parts.linkSheet->setAttribute(Qt::WA_DeleteOnClose);
    SettingsLook::forAppearance(appearance()).apply(*parts.linkSheet);
    connect(parts.linkSheet, &QDialog::finished, this, [this] { state_.setShowingPhoneLink(false); });
    parts.linkSheet->open();
}

void SetupView::followConfirmingRemoval() {
    Parts& parts = *parts_;
    // There is no close branch here, so a confirmation already shown stays until the user ends it,
    // even if the state turns off.
    if (!state_.confirmingRemoval() || parts.removalConfirmation)
        return;
    QMessageBox* box =
        openSetupConfirmation(*this, setupTexts::removalConfirmTitle, setupTexts::removalConfirmMessage,
                              setupTexts::removeEverything, [this] { removeEverything(&model_); });
    // The state turns off whichever button ends the box.
    connect(box, &QDialog::finished, this, [this] { state_.setConfirmingRemoval(false); });
    // Kept in a QPointer, so while the box exists, further requests open no second one.
    parts.removalConfirmation = box;
}

} // namespace brimlow
