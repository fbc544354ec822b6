/*
 * Tests the update dialogs by driving them through Qt's event loop on an offscreen display. Each
 * test makes the dialogs show something, then finds the visible message box among the top-level
 * widgets. It checks the box's text, title, modality and buttons, then clicks or closes it and
 * pumps events so the result can arrive. The install offer is awaited in a coroutine held by
 * Offer, whose answer stays empty until the box is answered. main sets the offscreen platform
 * before it creates the QApplication that the widgets need.
 */
#include "update/UpdateDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// Pumps events in slices of at most 10 ms until the deadline passes, so queued work can run, such
// as a click resuming the offer's coroutine. It always waits the full time, even when nothing is
// pending.
void processEventsFor(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Returns the first visible message box among the top-level widgets, or null. A box that was
// closed but still exists is skipped, which is how the tests check that a box went away.
QMessageBox* shownBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Matches the exact button text, so the labels the tests pass must be the dialog's own wording.
// Returns null when no button matches.
QAbstractButton* button(QMessageBox* box, const QString& text) {
    for (QAbstractButton* candidate : box->buttons()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

UpdateItem release() {
    UpdateItem item;
    item.version = "2.0.0";
    item.build = 60;
    return item;
}

// Awaits the offer in a coroutine of its own and gives its answer once it has one.
struct Offer {
    // Stays empty while the box is open and is set only when offerUpdate's task resumes with an
    // answer.
    std::optional<bool> answer;
    QCoro::Task<void> run(UpdateDialogs& dialogs, const UpdateItem& item) {
        answer = co_await dialogs.offerUpdate(item);
    }
};

TEST(UpdateDialogs, OfferAsksToInstallNowOrLater) {
    UpdateDialogs dialogs;
    const UpdateItem item = release();
    for (const auto& [choice, expected] : {std::pair{"지금 설치", true}, std::pair{"나중에", false}}) {
        SCOPED_TRACE(choice);
        Offer offer;
        // The returned task is kept alive for the whole iteration. The test expects the box to be
        // visible as soon as run returns, before any events are pumped.
        auto running = offer.run(dialogs, item);
        QMessageBox* box = shownBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Brimlow 업데이트");
        EXPECT_EQ(box->text(), "새 버전이 나왔어요: 2.0.0 (60)\n지금 설치하고 Brimlow를 다시 켤까요?");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(box->buttons().size(), 2);
        ASSERT_NE(button(box, choice), nullptr);
        button(box, choice)->click();
        processEventsFor(50);
        EXPECT_EQ(offer.answer, expected);
    }
    // Pumps events once more before the dialogs and their boxes go out of scope.
    processEventsFor(50);
}

TEST(UpdateDialogs, ClosingTheOfferMeansLater) {
    UpdateDialogs dialogs;
    const UpdateItem item = release();
    Offer offer;
    auto running = offer.run(dialogs, item);
    ASSERT_NE(shownBox(), nullptr);
    // Rejecting the box, as closing its window does, must give false, the same answer as "나중에".
    shownBox()->reject();
    processEventsFor(50);
    EXPECT_EQ(offer.answer, false);
}

TEST(UpdateDialogs, OutcomesOfAskedChecks) {
    UpdateDialogs dialogs;
    dialogs.showUpToDate();
    QMessageBox* box = shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "최신 버전을 쓰고 있어요.");
    ASSERT_NE(button(box, "확인"), nullptr);
    button(box, "확인")->click();
    processEventsFor(50);
    EXPECT_EQ(shownBox(), nullptr);

    dialogs.showFailure(UpdateError(UpdateError::Failure::notWritable, "/opt/Brimlow"));
    box = shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(),
              "업데이트하지 못했어요: /opt/Brimlow 폴더에 쓸 수 없어서 업데이트를 설치할 수 없어요. "
              "직접 쓸 수 있는 폴더에 Brimlow를 두고 실행해 주세요.");
    // When this variable names a path, an image of the failure box is saved there.
    if (const char* shot = std::getenv("BRIMLOW_UPDATE_DIALOG_SHOT")) {
        box->grab().save(shot);
    }
    box->close();
    processEventsFor(50);
}

TEST(UpdateDialogs, AnInstallHeldUpByAnotherSessionSaysItComesWithTheNextStart) {
    UpdateDialogs dialogs;
    dialogs.showInstallsAtNextStart(release());
    QMessageBox* box = shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Brimlow 업데이트");
    EXPECT_EQ(box->text(), "업데이트는 다음에 Brimlow를 켤 때 설치해요: 2.0.0 (60)");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->buttons().size(), 1);
    ASSERT_NE(button(box, "확인"), nullptr);
    button(box, "확인")->click();
    processEventsFor(50);
    EXPECT_EQ(shownBox(), nullptr);
}

} // namespace
} // namespace brimlow::testing

int main(int argc, char** argv) {
    // Test discovery runs this without the test environment; there is no display either way.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
