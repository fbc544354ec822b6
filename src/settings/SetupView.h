#pragma once

#include "settings/SetupViewState.h"

#include <QWidget>

#include <memory>

class QScrollArea;

namespace brimlow {

class AppUpdater;
class HelperModel;

// The whole content of the settings window: a 460-wide column with the header bar (logo and privacy
// caption) and below it the settings sections in their fixed order, plus what belongs to the window
// as a whole: the failure alert, the account folder sheet, the Android link sheet and the removal
// confirmation.
//
// The host builds it twice: once with `scrolls` false, only to read the content's natural height
// (sizeHint() then reports the full height of every section), and once with `scrolls` true, which is
// the instance shown; only that one scrolls and answers the model's request to reveal the card order.
// `updater` may be null: updates are then not available in this build.
class SetupView : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 460;

    SetupView(HelperModel& model, AppUpdater* updater, bool scrolls, QWidget* parent = nullptr);
    ~SetupView() override;

    bool scrolls() const noexcept { return scrolls_; }
    SetupViewState& state() noexcept { return state_; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Parts;

    HelperModel& model_;
    AppUpdater* updater_;
    bool scrolls_;
    SetupViewState state_;
    std::unique_ptr<Parts> parts_;
};

} // namespace brimlow
