/*
 * Checks the settings window built over a scene model with two connected Claude Code folders and
 * two Codex folders, each with a limits file. A SetupView made with false as its last argument
 * only measures: it has no scroll area and leaves the model's reveal request alone. One made with
 * true scrolls, and showing it consumes that request. Theme changes reach the window, its open
 * sheets and its popups only while an ApplicationLook is alive. Failures arrive through setFailure
 * as an alert whose dismissal clears the model's failure, and removal asks through a confirmation
 * box first.
 */
#include "settings/SetupView.h"

#include "menubar/ViewAppearance.h"
#include "settings/ApplicationLook.h"
#include "settings/FailureAlert.h"
#include "settings/MenuCardOrderSection.h"
#include "settings/PhoneLinkSheet.h"
#include "settings/SettingsScene.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SetupHelpButton.h"

#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// Every test starts from the full scene, where makeSceneModel has connected the found Claude
// folders and cleared any failure that left.
class SetupViewTest : public ::testing::Test {
protected:
    SettingsScene scene;
    std::unique_ptr<HelperModel> model = scene.makeSceneModel();
};

// Sections must be shown and stacked top to bottom in this order; the card-order section needs at
// least two visible limit cards, so with Codex off the two Claude cards keep it, and disconnecting
// one Claude account (2 to 1) hides it.
TEST_F(SetupViewTest, SectionsComeInOrderAndTheCardOrderNeedsTwoVisibleCards) {
    SetupView view(*model, nullptr, true);
    view.resize(SetupView::columnWidth, 800);
    view.show();
    ASSERT_GE(model->visibleLimits().size(), 2u);
    using S = SetupView::Section;
    const S order[] = {S::claude, S::codex, S::menuCardOrder, S::iPhone, S::android, S::general, S::removal};
    int last = -1;
    for (S section : order) {
        QWidget* widget = view.section(section);
        ASSERT_TRUE(isShownIn(widget));
        EXPECT_GT(widget->y(), last);
        last = widget->y();
    }
    // Turning Codex off leaves the Claude accounts only.
    model->setCodexEnabled(false);
    EXPECT_EQ(model->visibleLimits().size(), 2u);
    EXPECT_TRUE(isShownIn(view.section(S::menuCardOrder)));
    model->disconnectClaude(model->accounts().front());
    EXPECT_EQ(model->visibleLimits().size(), 1u);
    EXPECT_FALSE(isShownIn(view.section(S::menuCardOrder)));
}

// The measuring instance reports the full column width and a height above 900 for the whole
// content; the shown instance is only resized, never shown, so the reveal request is still set
// afterwards.
TEST_F(SetupViewTest, MeasuringInstanceReportsTheWholeHeightAndLeavesTheRevealRequest) {
    model->setRevealsMenuCardOrder(true);
    SetupView measuring(*model, nullptr, false);
    const int natural = measuring.sizeHint().height();
    EXPECT_EQ(measuring.sizeHint().width(), SetupView::columnWidth);
    SetupView shown(*model, nullptr, true);
    shown.resize(SetupView::columnWidth, 500);
    EXPECT_GT(natural, 900);
    EXPECT_TRUE(model->revealsMenuCardOrder());
    EXPECT_EQ(measuring.scrollArea(), nullptr);
}

// Showing the view clears the reveal request at once; the scroll bar must then reach the
// card-order section within 3000 ms.
TEST_F(SetupViewTest, RevealScrollsToTheCardOrderAndClearsTheRequest) {
    model->setRevealsMenuCardOrder(true);
    SetupView view(*model, nullptr, true);
    view.resize(SetupView::columnWidth, 420);
    view.show();
    EXPECT_FALSE(model->revealsMenuCardOrder());
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    // The bar cannot pass its maximum, so a section below the last page is reached only as far as
    // that: a section at y 900 with maximum 600 gives 600.
    auto target = [&] {
        return std::min(bar->maximum(), view.section(SetupView::Section::menuCardOrder)->y());
    };
    // Requiring a value above 0 keeps a view that never scrolled from passing.
    EXPECT_TRUE(runEventLoopUntil([&] { return bar->value() > 0 && bar->value() == target(); }, 3000))
        << bar->value() << " " << target() << " " << bar->maximum();
}

// The fade is a 24-pixel strip across the full width of the scroll area's top.
TEST_F(SetupViewTest, TheFadeUnderTheHeaderSpansTheScrollAreaAndTheViewLeavesTheSurfaceShowing) {
    ApplicationLook look(*model);
    SetupView view(*model, nullptr, true);
    view.resize(SetupView::columnWidth, 420);
    view.show();
    QScrollArea* scroll = view.scrollArea();
    auto* fade = scroll->findChild<QWidget*>(QStringLiteral("setupFade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->geometry(), QRect(0, 0, scroll->width(), 24));
    EXPECT_GE(scroll->width(), SetupView::columnWidth - 1);
    // Scrolled content fades out at the right edge as it does at the left.
    scroll->verticalScrollBar()->setValue(200);
    // Samples the top row 2 pixels in from the left and 3 in from the viewport's right edge; both
    // must match the opaque surface colour, so the fade covers content at both ends.
    const QImage image = view.grab().toImage();
    const QPoint top = scroll->mapTo(&view, QPoint(0, 0));
    const QColor surface = surfaceOpaqueColor(view.appearance());
    EXPECT_EQ(image.pixelColor(top.x() + 2, top.y()).rgb(), surface.rgb());
    EXPECT_EQ(image.pixelColor(top.x() + scroll->viewport()->width() - 3, top.y()).rgb(), surface.rgb());
    // The view paints no colour of its own over the window's surface.
    EXPECT_FALSE(view.autoFillBackground());
}

// A second setFailure changes the message the open alert shows; the OK click takes effect once the
// event loop drains, leaving no failure and no alert.
TEST_F(SetupViewTest, FailureAlertShowsTheTextAndDismissingClearsIt) {
    SetupView view(*model, nullptr, true);
    view.resize(SetupView::columnWidth, 700);
    view.show();
    model->setFailure(std::string("로그인할 때 열기를 바꾸지 못했어요: 권한이 없어요"));
    ASSERT_NE(view.failureAlert(), nullptr);
    EXPECT_TRUE(view.failureAlert()->isVisible());
    EXPECT_EQ(view.failureAlert()->windowTitle(), QStringLiteral("Brimlow"));
    EXPECT_EQ(view.failureAlert()->message(),
              QStringLiteral("로그인할 때 열기를 바꾸지 못했어요: 권한이 없어요"));
    EXPECT_EQ(view.failureAlert()->okButton()->text(), QStringLiteral("확인"));
    // A new failure replaces the text of the open alert.
    model->setFailure(std::string("다른 실패"));
    EXPECT_EQ(view.failureAlert()->message(), QStringLiteral("다른 실패"));
    view.failureAlert()->okButton()->click();
    drainEventLoop();
    EXPECT_FALSE(model->failure().has_value());
    EXPECT_EQ(view.failureAlert(), nullptr);
}

TEST_F(SetupViewTest, AManyLineFailureKeepsTheAlertOnScreenAndTheWindowUsable) {
    SetupView view(*model, nullptr, true);
    view.resize(SetupView::columnWidth, 700);
    view.show();
    // 401 lines of text: the alert's hint and height must still fit the screen's available height,
    // and the view must not grow past the column width.
    std::string text = "일부를 해제하지 못했어요. 다시 눌러 주세요.";
    for (int i = 0; i < 400; ++i)
        text += "\n계정 " + std::to_string(i) + ": 설정 파일을 쓸 수 없어요";
    model->setFailure(text);
    FailureAlert* alert = view.failureAlert();
    ASSERT_NE(alert, nullptr);
    const QRect screen = view.screen()->availableGeometry();
    EXPECT_LE(alert->sizeHint().height(), screen.height());
    EXPECT_LE(alert->height(), screen.height());
    EXPECT_LE(view.sizeHint().width(), SetupView::columnWidth);
    alert->okButton()->click();
    drainEventLoop();
    EXPECT_FALSE(model->failure().has_value());
    // The window still answers: its buttons work.
    auto* show =
        view.section(SetupView::Section::android)->findChild<QPushButton*>(QStringLiteral("phoneLink.show"));
    ASSERT_NE(show, nullptr);
    show->click();
    ASSERT_NE(view.linkSheet(), nullptr);
    view.linkSheet()->closeButton()->click();
    drainEventLoop();
    EXPECT_FALSE(view.state().showingPhoneLink());
}

// Needs the ApplicationLook: light then dark must reach the view, the link sheet and the help
// popup opened while light, and the Codex section, and must swap the scroll bar's style sheet.
TEST_F(SetupViewTest, TheApplicationsLookReachesTheWindowItsOpenSheetsAndPopups) {
    ApplicationLook look(*model);
    SetupView view(*model, nullptr, true);
    view.resize(SetupView::columnWidth, 700);
    view.show();
    // The slim scroll bar, drawn from a style sheet of its own, from the start.
    const QString lightBar = view.scrollArea()->verticalScrollBar()->styleSheet();
    EXPECT_FALSE(lightBar.isEmpty());
    model->setAppTheme(AppTheme::light);
    drainEventLoop();
    EXPECT_EQ(view.appearance(), AppearanceMatch::light);
    view.state().setShowingPhoneLink(true);
    ASSERT_NE(view.linkSheet(), nullptr);
    EXPECT_EQ(appearanceOf(*view.linkSheet()), AppearanceMatch::light);
    auto* help = view.section(SetupView::Section::codex)->findChild<SetupHelpButton*>();
    ASSERT_NE(help, nullptr);
    help->showHelp();
    ASSERT_NE(help->popup(), nullptr);
    EXPECT_EQ(appearanceOf(*help->popup()), AppearanceMatch::light);
    model->setAppTheme(AppTheme::dark);
    drainEventLoop();
    EXPECT_EQ(view.appearance(), AppearanceMatch::dark);
    EXPECT_EQ(appearanceOf(*view.linkSheet()), AppearanceMatch::dark);
    EXPECT_EQ(appearanceOf(*view.section(SetupView::Section::codex)), AppearanceMatch::dark);
    ASSERT_NE(help->popup(), nullptr);
    EXPECT_EQ(appearanceOf(*help->popup()), AppearanceMatch::dark);
    EXPECT_NE(view.scrollArea()->verticalScrollBar()->styleSheet(), lightBar);
}

// The inherited appearance is read once before any theme is set and compared after each change has
// been drained.
TEST_F(SetupViewTest, TheViewWorksOutNoThemeOfItsOwn) {
    // Without the application's look the view stays in the palette it inherits, whatever the theme.
    SetupView view(*model, nullptr, true);
    const AppearanceMatch inherited = appearanceOf(view);
    for (AppTheme::Value theme : {AppTheme::light, AppTheme::dark, AppTheme::system}) {
        model->setAppTheme(theme);
        drainEventLoop();
        EXPECT_EQ(view.appearance(), inherited);
    }
}

// Clicking remove only opens the confirmation box, with cancel and confirm buttons; rejecting it
// clears the confirming state and leaves Claude accounts active and nothing removed.
TEST_F(SetupViewTest, RemovalAsksFirstAndCancelChangesNothing) {
    SetupView view(*model, nullptr, true);
    view.resize(SetupView::columnWidth, 700);
    view.show();
    auto* remove = view.section(SetupView::Section::removal)
                       ->findChild<QPushButton*>(QStringLiteral("settings.removeEverything"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    QMessageBox* box = view.removalConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("모두 해제할까요?"));
    QStringList titles;
    for (QAbstractButton* button : box->buttons())
        titles << button->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("취소")));
    EXPECT_TRUE(titles.contains(QStringLiteral("모두 해제")));
    box->reject();
    drainEventLoop();
    EXPECT_FALSE(view.state().confirmingRemoval());
    EXPECT_FALSE(model->isRemoving());
    EXPECT_FALSE(model->removedEverything());
    EXPECT_FALSE(model->activeClaudeAccountIDs().empty());
}

} // namespace
} // namespace brimlow::testing
