#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <optional>

class QLabel;
class QPushButton;

namespace brimlow {

class PhoneLinkCodeText;
class PhoneLinkPublisher;
class PhoneLinkQRCode;

// The sheet that hands the Android link key to the phone: the link code as a QR code and as text
// with a copy button, and the actions that replace the key or end the link, each after a
// confirmation. It holds no key of its own: everything follows the publisher. Each presentation
// (show) starts afresh and makes sure a key exists.
class PhoneLinkSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 420;

    explicit PhoneLinkSheet(PhoneLinkPublisher& phone, QWidget* parent = nullptr);
    ~PhoneLinkSheet() override;

    const std::optional<QString>& problem() const noexcept { return problem_; }
    bool copied() const noexcept { return copied_; }
    // The open confirmation, if any.
    QMessageBox* confirmation() const noexcept { return confirmation_; }

    PhoneLinkQRCode* qrCode() const noexcept { return qr_; }
    PhoneLinkCodeText* codeText() const noexcept { return codeText_; }
    QPushButton* copyButton() const noexcept { return copy_; }
    QPushButton* rotateButton() const noexcept { return rotate_; }
    QPushButton* disconnectButton() const noexcept { return disconnect_; }
    QPushButton* closeButton() const noexcept { return close_; }

    // The confirmations' own actions, as pressing them does.
    void confirmRotate();
    void confirmDisconnect();
    void copyCode();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitHeight();
    void refresh();
    void setProblem(std::optional<QString> problem);
    void setCopied(bool copied);
    void askRotate();
    void askDisconnect();

    PhoneLinkPublisher& phone_;
    std::optional<QString> problem_;
    bool copied_ = false;
    QPointer<QMessageBox> confirmation_;

    QWidget* linkPart_;
    PhoneLinkQRCode* qr_;
    PhoneLinkCodeText* codeText_;
    QPushButton* copy_;
    QLabel* problemLabel_;
    QPushButton* rotate_;
    QPushButton* disconnect_;
    QPushButton* close_;
};

} // namespace brimlow
