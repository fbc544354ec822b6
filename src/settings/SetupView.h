#pragma once

#include "menubar/BrandPalette.h"
#include "settings/SetupViewState.h"

#include <QWidget>

#include <memory>

class QMessageBox;
class QScrollArea;

namespace brimlow {

class AccountFolderSheet;
class AppUpdater;
class FailureAlert;
class HelperModel;
class PhoneLinkSheet;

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

    SetupViewState& state() noexcept { return state_; }

    QSize sizeHint() const override;

    // The parts, for the host and for tests.
    enum class Section { claude, codex, menuCardOrder, iPhone, android, general, removal };
    QWidget* section(Section which) const;
    QScrollArea* scrollArea() const noexcept;
    // The open presentations, if any.
    FailureAlert* failureAlert() const noexcept;
    AccountFolderSheet* folderSheet() const noexcept;
    PhoneLinkSheet* linkSheet() const noexcept;
    QMessageBox* removalConfirmation() const noexcept;
    // The appearance the window and its sheets are drawn in: the application's look, which the view
    // takes from the palette it inherits and never works out itself.
    AppearanceMatch appearance() const noexcept;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab follows the screen: section by section, row by row, also after rows moved or came.
    bool focusNextPrevChild(bool next) override;

private:
    struct Parts;

    void updateOrderSection();
    void revealMenuCardOrder();
    void followFailure();
    void followAddingFolder();
    void followShowingPhoneLink();
    void followConfirmingRemoval();

    HelperModel& model_;
    bool scrolls_;
    SetupViewState state_;
    std::unique_ptr<Parts> parts_;
};

} // namespace brimlow
