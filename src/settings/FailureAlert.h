#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;

namespace brimlow {

// The window's one alert for failed actions: the application's name, the failure text as given and
// "확인". A long text scrolls inside the alert, which never grows past the screen.
class FailureAlert : public QDialog {
    Q_OBJECT

public:
    explicit FailureAlert(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    QPushButton* okButton() const noexcept { return ok_; }

private:
    QLabel* message_;
    QScrollArea* scroll_;
    QPushButton* ok_;
};

} // namespace brimlow
