/*
 * Presents the Android link key as a QR code and as copyable text, with actions that rotate the
 * key or disconnect. Every visible state comes from the publisher: refresh reruns on its
 * keyChanged and isChangingChanged signals. The asynchronous actions (preparation on show,
 * rotation and disconnection) go through runLinkAction. It waits for the publisher's task, turns
 * an exception into the publisher's failure text, and hands the result to a per-action callback
 * only if the sheet still exists. The problem text and the copied label are local to the sheet and
 * reset on each non-spontaneous show.
 */
#include "settings/PhoneLinkSheet.h"

#include "phone/PhoneLinkPublisher.h"
#include "settings/PhoneLinkClipboard.h"
#include "settings/PhoneLinkCode.h"
#include "settings/PhoneLinkCodeText.h"
#include "settings/PhoneLinkQRCode.h"
#include "settings/SettingsLook.h"
#include "settings/SetupConfirmation.h"
#include "settings/SetupLabels.h"
#include "settings/SetupTexts.h"
#include "settings/SheetFit.h"
#include "settings/SymbolIcon.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <exception>

namespace brimlow {

namespace {

// The warning's triangle, re-coloured when the look changes.
class WarningIcon : public QWidget {
public:
    explicit WarningIcon(QWidget* parent) : QWidget(parent) { setFixedSize(14, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor color =
            SettingsLook::forAppearance(appearanceOf(*this)).tone(SettingsLook::Tone::orange);
        // Drawn two points down in its 14 by 16 box, at the device pixel ratio so the symbol stays
        // sharp on high-density screens.
        painter.drawPixmap(0, 2,
                           symbolPixmap(Symbol::exclamationmarkTriangleFill, color, 13, devicePixelRatioF()));
    }
};

// Runs a link action after its confirmation and reports a failure in the sheet, if it still exists.
QCoro::Task<void> runLinkAction(QPointer<PhoneLinkSheet> sheet, QCoro::Task<void> action,
                                PhoneLinkPublisher::LinkAction kind,
                                std::function<void(PhoneLinkSheet&, std::optional<QString>)> report) {
    // The failure is kept so that the report happens outside the handler, after the sheet's
    // existence has been checked.
    std::exception_ptr failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet may have been closed and destroyed while the action ran; the QPointer is then null
    // and nothing is reported.
    if (!sheet)
        co_return;
    if (failure) {
        report(*sheet, QString::fromStdString(PhoneLinkPublisher::linkFailureText(failure, kind)));
    } else {
        report(*sheet, std::nullopt);
    }
}

} // namespace

PhoneLinkSheet::PhoneLinkSheet(PhoneLinkPublisher& phone, QWidget* parent) : QDialog(parent), phone_(phone) {
    setWindowTitle(setupText(setupTexts::androidTitle));
    setModal(true);
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    layout->addWidget(setupHeading(setupText(setupTexts::androidTitle), this));

    // What shows only while a key exists: the code, the instruction, the text code and the warning.
    linkPart_ = new QWidget(this);
    auto* linkLayout = new QVBoxLayout(linkPart_);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    linkLayout->setSpacing(14);
    qr_ = new PhoneLinkQRCode(linkPart_);
    linkLayout->addWidget(qr_, 0, Qt::AlignHCenter);
    linkLayout->addWidget(setupLabel(setupText(setupTexts::linkInstruction), SettingsLook::Font::body,
                                     SettingsLook::Tone::primary, true, linkPart_));
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(10);
    codeText_ = new PhoneLinkCodeText(linkPart_);
    codeRow->addWidget(codeText_, 1);
    copy_ = new QPushButton(setupText(setupTexts::copy), linkPart_);
    copy_->setObjectName(QStringLiteral("phoneLink.copy"));
    // Not auto-default, so Return keeps going to Close, which is set as the default button below.
    copy_->setAutoDefault(false);
    setSecondary(*copy_);
    connect(copy_, &QPushButton::clicked, this, &PhoneLinkSheet::copyCode);
    codeRow->addWidget(copy_, 0, Qt::AlignVCenter);
    linkLayout->addLayout(codeRow);
    auto* warningRow = new QHBoxLayout;
    warningRow->setSpacing(6);
    warningRow->addWidget(new WarningIcon(linkPart_), 0, Qt::AlignTop);
    auto* warning = setupLabel(setupText(setupTexts::linkWarning), SettingsLook::Font::callout,
                               SettingsLook::Tone::secondary, true, linkPart_);
    warningRow->addWidget(warning, 1);
    linkLayout->addLayout(warningRow);
    layout->addWidget(linkPart_);

    // Empty and hidden until setProblem gives it text.
    problemLabel_ =
        setupLabel(QString(), SettingsLook::Font::callout, SettingsLook::Tone::orange, true, this);
    problemLabel_->hide();
    layout->addWidget(problemLabel_);

    auto* buttons = new QHBoxLayout;
    rotate_ = new QPushButton(setupText(setupTexts::rotate), this);
    rotate_->setObjectName(QStringLiteral("phoneLink.rotate"));
    rotate_->setAutoDefault(false);
    setSecondary(*rotate_);
    connect(rotate_, &QPushButton::clicked, this, &PhoneLinkSheet::askRotate);
    disconnect_ = new QPushButton(setupText(setupTexts::disconnectPhone), this);
    disconnect_->setObjectName(QStringLiteral("phoneLink.disconnect"));
    disconnect_->setAutoDefault(false);
    setDestructive(*disconnect_);
    connect(disconnect_, &QPushButton::clicked, this, &PhoneLinkSheet::askDisconnect);
    close_ = new QPushButton(setupText(setupTexts::close), this);
    close_->setObjectName(QStringLiteral("phoneLink.close"));
    close_->setDefault(true);
    setProminent(*close_);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(rotate_);
    buttons->addWidget(disconnect_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    // Either signal can change what the sheet shows, so both rerun refresh.
    connect(&phone_, &PhoneLinkPublisher::keyChanged, this, &PhoneLinkSheet::refresh);
    connect(&phone_, &PhoneLinkPublisher::isChangingChanged, this, &PhoneLinkSheet::refresh);
    // Builds the initial state before the first show, from whatever key the publisher holds now.
    refresh();
}

PhoneLinkSheet::~PhoneLinkSheet() = default;

void PhoneLinkSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring a minimised window, keep the current problem and copy
    // state.
    if (event->spontaneous())
        return;
    // Each presentation starts afresh and makes sure there is a key to show.
    setProblem(std::nullopt);
    setCopied(false);
    // The key shows once the secret store has answered; a store that fails shows the problem instead.
    runLinkAction(QPointer<PhoneLinkSheet>(this), phone_.prepareLink(), PhoneLinkPublisher::LinkAction::show,
                  [](PhoneLinkSheet& sheet, std::optional<QString> problem) {
                      if (problem)
                          sheet.setProblem(std::move(problem));
                      // Refreshes after success and failure alike, so the part for the key follows
                      // whatever key the publisher ended with.
                      sheet.refresh();
                  });
    // Shows the current state at once; the callback refreshes again when preparation ends.
    refresh();
    // Focus starts on Close, so the keyboard dismisses the sheet unless the user moves on.
    close_->setFocus();
}

void PhoneLinkSheet::refresh() {
    const auto& key = phone_.key();
    // With no key, the QR code and the text are cleared too, so nothing of an old key lingers in
    // hidden widgets.
    linkPart_->setVisible(key.has_value());
    if (key) {
        const std::string code = phoneLinkCode(*key);
        qr_->setText(code);
        codeText_->setCode(QString::fromStdString(code));
    } else {
        qr_->setText({});
        codeText_->setCode({});
    }
    // Rotate and disconnect are offered only for a linked phone, and are greyed out while a change
    // runs so a second one cannot start.
    rotate_->setVisible(phone_.isLinked());
    disconnect_->setVisible(phone_.isLinked());
    rotate_->setEnabled(!phone_.isChanging());
    disconnect_->setEnabled(!phone_.isChanging());
    // Visibility changes alter the content height, so the sheet refits to its fixed width.
    fitHeight();
}

void PhoneLinkSheet::setProblem(std::optional<QString> problem) {
    problem_ = std::move(problem);
    problemLabel_->setText(problem_.value_or(QString()));
    problemLabel_->setVisible(problem_.has_value());
    fitHeight();
}

void PhoneLinkSheet::setCopied(bool copied) {
    copied_ = copied;
    copy_->setText(setupText(copied ? setupTexts::copied : setupTexts::copy));
}

void PhoneLinkSheet::copyCode() {
    const auto& key = phone_.key();
    // With no key there is nothing to copy, and the button keeps its label.
    if (!key)
        return;
    // A missing clipboard skips the copy but still shows the copied label.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        copyPhoneLinkCode(*clipboard, QString::fromStdString(phoneLinkCode(*key)));
    }
    setCopied(true);
    // Every press starts its own reset; the first to end shows "복사" again.
    QTimer::singleShot(2000, this, [this] { setCopied(false); });
}

void PhoneLinkSheet::askRotate() {
    // Kept so that confirmation() can report it; the QPointer clears itself when the box is
    // destroyed.
    confirmation_ =
        openSetupConfirmation(*this, setupTexts::rotateConfirmTitle, setupTexts::rotateConfirmMessage,
                              setupTexts::rotate, [this] { confirmRotate(); });
}

void PhoneLinkSheet::askDisconnect() {
    confirmation_ =
        openSetupConfirmation(*this, setupTexts::disconnectConfirmTitle, setupTexts::disconnectConfirmMessage,
                              setupTexts::disconnectPhone, [this] { confirmDisconnect(); });
}

void PhoneLinkSheet::confirmRotate() {
    // An earlier problem is cleared when the action starts; a success reports nothing here, since
    // refresh follows the publisher's signals.
    setProblem(std::nullopt);
    runLinkAction(QPointer<PhoneLinkSheet>(this), phone_.rotateKey(), PhoneLinkPublisher::LinkAction::rotate,
                  [](PhoneLinkSheet& sheet, std::optional<QString> problem) {
                      if (problem)
                          sheet.setProblem(std::move(problem));
                  });
}

void PhoneLinkSheet::confirmDisconnect() {
    setProblem(std::nullopt);
    runLinkAction(QPointer<PhoneLinkSheet>(this), phone_.disconnect(),
                  PhoneLinkPublisher::LinkAction::disconnect,
                  [](PhoneLinkSheet& sheet, std::optional<QString> problem) {
                      if (problem) {
                          sheet.setProblem(std::move(problem));
                      } else {
                          // A successful disconnect closes the sheet with accept, as Close does.
                          sheet.accept();
                      }
                  });
}

void PhoneLinkSheet::fitHeight() {
    // Wraps the shared sheet fit with this sheet's fixed width.
    fitSheetToWidth(*this, sheetWidth);
}

} // namespace brimlow
