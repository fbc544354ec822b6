#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace brimlow {

// The on/off switch: a rounded track with a sliding knob, teal when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A switch row: the visible label, a flexible space and the switch, which alone is the accessible
// control, named by the label. The switch shows a value that the owner sets; a flip is reported
// through `toggledByUser` and does not change the shown value by itself.
class SetupSwitch : public QWidget {
    Q_OBJECT

public:
    explicit SetupSwitch(const QString& label, QWidget* parent = nullptr);

    ToggleSwitch* control() const noexcept { return switch_; }
    QLabel* label() const noexcept { return label_; }
    bool isOn() const noexcept { return on_; }
    void setOn(bool on);

signals:
    void toggledByUser(bool on);

private:
    QLabel* label_;
    ToggleSwitch* switch_;
    bool on_ = false;
};

} // namespace brimlow
