#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace brimlow {

class LineLabel;

// Which card a rename is for: its card key and the account's name as shown without a given name.
struct UsageNameTarget {
    QString id;
    QString original;

    bool operator==(const UsageNameTarget&) const = default;
};

// The small sheet in which the user types, keeps or clears the name of an account's card. Nothing is
// saved until "저장" (or Return while it is enabled) or "원래 이름 사용"; every button closes the sheet.
class UsageNameEditor : public QDialog {
    Q_OBJECT

public:
    // Receives the new name, or nothing to remove the given name.
    using Save = std::function<void(const std::optional<QString>& name)>;

    UsageNameEditor(UsageNameTarget target, const QString& text, Save save, QWidget* parent = nullptr);

    const UsageNameTarget& target() const noexcept { return target_; }
    QString text() const;

    // "원래 이름 사용": saves nothing (removing the given name) and closes.
    void reset();
    // "취소": closes.
    void cancel();
    // "저장": saves the normalised text and closes; does nothing while the text is too long.
    void commit();

    // The user-perceived characters of a text as typed.
    static int characterCount(const QString& text);
    // "12/40".
    static QString counterText(const QString& text);
    static bool isTooLong(const QString& text);
    // Words split at whitespace and joined by one blank, cut to 40 characters; nothing when empty.
    static std::optional<QString> normalized(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void textChanged();
    void applyAppearance();

    UsageNameTarget target_;
    Save save_;
    QLineEdit* field_ = nullptr;
    LineLabel* counter_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
};

} // namespace brimlow
