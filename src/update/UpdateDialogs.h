#pragma once

#include "update/UpdateUserDriver.h"

#include <QPointer>

class QMessageBox;

namespace brimlow {

// The updater's windows as small Korean message boxes. None is modal, and none runs an event loop
// of its own.
class UpdateDialogs final : public UpdateUserDriver {
public:
    QCoro::Task<bool> offerUpdate(const UpdateItem& item) override;
    void showUpToDate() override;
    void showFailure(const UpdateError& error) override;
    void showInstallsAtNextStart(const UpdateItem& item) override;
    void activate() override;

private:
    QMessageBox* newBox(const QString& text);
    void present(QMessageBox* box);
    // Shows a box that only tells something, closed with its one button.
    void presentNotice(QMessageBox* box);

    QPointer<QMessageBox> shown_;
    bool activateNext_ = false;
};

} // namespace brimlow
