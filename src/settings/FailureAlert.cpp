/*
 * Builds the modal failure alert at a fixed width: a centred title, the message in a selectable,
 * wrapping label inside a frameless scroll area without a horizontal bar, and a default OK button
 * that accepts. `setMessage` must be called to fill the text. It then sizes the scroll area to the
 * wrapped text, capped at half the screen, and resizes the dialog to fit.
 */
#include "settings/FailureAlert.h"

#include "settings/SetupLabels.h"
#include "settings/SetupTexts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace brimlow {

namespace {

// `setMessage` derives the text width from this value minus the layout's 20-pixel left and right
// margins.
constexpr int alertWidth = 320;

} // namespace

FailureAlert::FailureAlert(QWidget* parent) : QDialog(parent) {
    setWindowTitle(setupText(setupTexts::appName));
    setModal(true);
    setFixedWidth(alertWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    QLabel* title = setupLabel(setupText(setupTexts::appName), SettingsLook::Font::headline,
                               SettingsLook::Tone::primary, false, this);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    // Created without a parent; `setWidget` below hands it to the scroll area.
    message_ = setupLabel(QString(), SettingsLook::Font::callout, SettingsLook::Tone::primary, true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(message_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both backgrounds stay unfilled, so the text sits on the dialog's own background rather than
    // a separate panel.
    scroll_->viewport()->setAutoFillBackground(false);
    message_->setAutoFillBackground(false);
    layout->addWidget(scroll_);
    ok_ = new QPushButton(setupText(setupTexts::ok), this);
    ok_->setDefault(true);
    setProminent(*ok_);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok_);
}

void FailureAlert::setMessage(const QString& message) {
    message_->setText(message);
    // As tall as the text needs, up to half of the screen; the rest scrolls.
    const int textWidth = alertWidth - 40 - scroll_->verticalScrollBar()->sizeHint().width();
    const int wanted = message_->heightForWidth(textWidth);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen, 400 pixels stands in as the cap.
    const int limit = screen ? screen->availableGeometry().height() / 2 : 400;
    // Four pixels of slack over the text's height, never below 20. Example: wanted 60 with a cap
    // of 500 gives 64; wanted 900 gives 500, and the rest scrolls.
    scroll_->setFixedHeight(std::max(20, std::min(wanted + 4, limit)));
    // Resizes the dialog to its new content height.
    adjustSize();
}

QString FailureAlert::message() const {
    return message_->text();
}

} // namespace brimlow
