#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace brimlow {

class HelperModel;
class SetupViewState;

// The last block of the window: "모두 해제", which asks for confirmation before undoing everything
// the application set up, and the note that appears once that succeeded.
class RemovalBlock : public QWidget {
    Q_OBJECT

public:
    RemovalBlock(HelperModel& model, SetupViewState& state, QWidget* parent = nullptr);

    QPushButton* removeButton() const noexcept { return remove_; }
    QWidget* doneLabel() const noexcept { return done_; }

private:
    void refresh();

    HelperModel& model_;
    QPushButton* remove_;
    QWidget* done_;
};

} // namespace brimlow
