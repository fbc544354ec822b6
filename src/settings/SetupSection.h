#pragma once

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace brimlow {

class SetupHelpButton;

// A titled card of the settings window: the title with an optional help button, then the rows, each
// padded and separated from the next by a divider that starts where the row's content starts. A row
// that is hidden counts as absent: it takes no space and gets no divider.
class SetupSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 14;

    SetupSection(const QString& title, const std::optional<QString>& help, QWidget* parent = nullptr);

    // Adds a row at the end, or before the row at `index`; the section takes ownership.
    void addRow(QWidget* row);
    void insertRow(int index, QWidget* row);
    // Removes and deletes the row.
    void removeRow(QWidget* row);
    // Moves a row of this section to `index` among the rows, keeping the widget (and any drag it
    // started) alive.
    void moveRow(QWidget* row, int index);
    // The rows, in order, hidden ones included.
    std::vector<QWidget*> rows() const;

    QLabel* titleLabel() const noexcept { return title_; }
    SetupHelpButton* helpButton() const noexcept { return help_; }
    void setHelp(const QString& help);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot {
        QWidget* row;
        QWidget* holder;
        QWidget* divider;
    };

    void refreshDividers();

    QLabel* title_;
    SetupHelpButton* help_ = nullptr;
    QVBoxLayout* rowsLayout_;
    std::vector<Slot> slots_;
};

} // namespace brimlow
