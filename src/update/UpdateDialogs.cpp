/*
 * Shows the updater's messages as non-modal message boxes. newBox builds each box with plain text,
 * the shared window title and an information icon. presentNotice adds the single confirm button
 * and makes the box delete itself on close. present shows a box and remembers it as the current
 * one. offerUpdate awaits the box's finished signal instead of running a nested event loop.
 * activate raises the current box, or, when none is visible, marks the next presented box to be
 * raised.
 */
#include "update/UpdateDialogs.h"

#include "update/UpdateTexts.h"

#include <QMessageBox>
#include <QPushButton>
#include <qcoro/qcorosignal.h>

namespace brimlow {

QCoro::Task<bool> UpdateDialogs::offerUpdate(const UpdateItem& item) {
    QMessageBox* box = newBox(QString(UpdateTexts::updateFound).arg(item.versionText()));
    QPushButton* install = box->addButton(QString(UpdateTexts::installNow), QMessageBox::AcceptRole);
    box->addButton(QString(UpdateTexts::later), QMessageBox::RejectRole);
    box->setDefaultButton(install);
    // A guarded pointer lets the code after the wait tell whether the box still exists; if it is
    // gone, the answer counts as not now.
    QPointer<QMessageBox> watched(box);
    present(box);
    auto answered = qCoro(box, &QMessageBox::finished);
    co_await answered;
    const bool now = watched && watched->clickedButton() == install;
    if (watched) {
        watched->deleteLater();
    }
    co_return now;
}

void UpdateDialogs::showUpToDate() {
    presentNotice(newBox(UpdateTexts::upToDate));
}

void UpdateDialogs::showFailure(const UpdateError& error) {
    QMessageBox* box = newBox(QString(UpdateTexts::failed).arg(error.text()));
    box->setIcon(QMessageBox::Warning);
    presentNotice(box);
}

void UpdateDialogs::showInstallsAtNextStart(const UpdateItem& item) {
    presentNotice(newBox(QString(UpdateTexts::installsAtNextStart).arg(item.versionText())));
}

void UpdateDialogs::activate() {
    if (shown_ && shown_->isVisible()) {
        shown_->raise();
        shown_->activateWindow();
    } else {
        // No box is visible, so the request carries over to the next box presented.
        activateNext_ = true;
    }
}

QMessageBox* UpdateDialogs::newBox(const QString& text) {
    auto* box = new QMessageBox();
    box->setWindowTitle(UpdateTexts::windowTitle);
    box->setIcon(QMessageBox::Information);
    // Plain text keeps version strings and error details from being read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setWindowModality(Qt::NonModal);
    return box;
}

void UpdateDialogs::presentNotice(QMessageBox* box) {
    box->addButton(QString(UpdateTexts::confirm), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    present(box);
}

void UpdateDialogs::present(QMessageBox* box) {
    shown_ = box;
    box->show();
    if (activateNext_) {
        activateNext_ = false;
        box->raise();
        box->activateWindow();
    }
}

} // namespace brimlow
