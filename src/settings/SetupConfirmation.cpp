/*
 * Opens a confirmation box for a destructive action, built from the setup texts, and runs the
 * caller's callback only when the red action is pressed. The box is window-modal through open(),
 * and it deletes itself when closed.
 */
#include "settings/SetupConfirmation.h"

#include "settings/SettingsLook.h"
#include "settings/SetupTexts.h"

#include <QMessageBox>
#include <QPushButton>

namespace brimlow {

QMessageBox* openSetupConfirmation(QWidget& parent, const char* title, const char* message,
                                   const char* action, std::function<void()> onConfirm) {
    auto* box = new QMessageBox(&parent);
    // The returned pointer is valid only until the box closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(setupText(setupTexts::appName));
    box->setText(setupText(title));
    box->setInformativeText(setupText(message));
    auto* confirm = box->addButton(setupText(action), QMessageBox::DestructiveRole);
    setDestructive(*confirm);
    auto* cancel = box->addButton(setupText(setupTexts::cancel), QMessageBox::RejectRole);
    setSecondary(*cancel);
    // The default is cancel, so Return never triggers the destructive action.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // With `parent` as the context, the connection ends if the parent is destroyed first.
    QObject::connect(box, &QMessageBox::buttonClicked, &parent,
                     [confirm, onConfirm = std::move(onConfirm)](QAbstractButton* button) {
                         // Cancel and Escape reach this too, but they do nothing.
                         if (button == confirm)
                             onConfirm();
                     });
    box->open();
    return box;
}

} // namespace brimlow
