#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <QFrame>

namespace brimlow {

// The question-mark button that shows a help text in a popup below itself. Pressing it opens the
// popup (it does not toggle); closing the popup lets it open again.
class SetupHelpButton : public QAbstractButton {
    Q_OBJECT

public:
    // `name` names what is explained, for the accessible label ("Codex 설명").
    SetupHelpButton(QString help, const QString& name, QWidget* parent = nullptr);

    const QString& help() const noexcept { return help_; }
    // Replaces the text; an open popup, which shows the old one, closes.
    void setHelp(QString help);
    bool showsHelp() const noexcept { return !popup_.isNull(); }
    // The open popup, if any.
    QFrame* popup() const noexcept { return popup_; }

    void showHelp();

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString help_;
    QPointer<QFrame> popup_;
};

} // namespace brimlow
