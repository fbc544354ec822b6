/*
 * Tests the phone link pieces from the bottom up: the link code's text form, the QR bitmap's size
 * and margins, a drawn code read back by zbarimg, and the sheet that shows, copies, rotates and
 * removes the key. The sheet tests share one fixture that feeds a PhoneLinkPublisher from
 * FailingKeyStore with a ManualClock. Each test switches a store flag so the next key operation
 * throws, then reads the sheet's problem text and which controls are shown. Rotation and
 * disconnection finish through the event loop, so those tests wait with runEventLoopUntil before
 * checking.
 */
#include "settings/PhoneLinkSheet.h"

#include "phone/PhoneLinkPublisher.h"
#include "phone/keys/MemoryPhoneKeyStore.h"
#include "phone/keys/PhoneKeychain.h"
#include "platform/ChildProcess.h"
#include "platform/qt/ManualClock.h"
#include "settings/PhoneLinkClipboard.h"
#include "settings/PhoneLinkCode.h"
#include "settings/PhoneLinkCodeText.h"
#include "settings/PhoneLinkQRCode.h"
#include "settings/SettingsLook.h"
#include "settings/SettingsTestSupport.h"
#include "support/CapturedLog.h"
#include "support/TemporaryHome.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace brimlow {
namespace {

using testing::isShownIn;
using testing::runEventLoopUntil;

// Builds a key whose first bytes are the given ones, with every remaining byte left zero by the
// value-initialised array.
SymmetricKey keyOf(std::initializer_list<std::uint8_t> head) {
    SymmetricKey::Bytes bytes{};
    std::size_t i = 0;
    for (std::uint8_t b : head)
        bytes[i++] = b;
    return SymmetricKey(bytes);
}

TEST(PhoneLinkCodeTest, IsThePrefixAndFortyThreeUrlSafeCharacters) {
    struct Case {
        SymmetricKey key;
        std::string expectedStart;
    };
    // For 0xfb 0xff 0xbf the bits split into six-bit groups 62, 63, 62, 63, which standard base64
    // writes as "+/+/" and the code must write as "-_-_"; the random key checks only the length
    // and the alphabet, because its empty expected start matches anything.
    const Case cases[] = {
        {keyOf({0x00}), "AAAA"},
        // Standard base64 gives "+/" for these bytes; the code uses "-_" instead.
        {keyOf({0xfb, 0xff, 0xbf}), "-_-_"},
        {SymmetricKey::random(), ""},
    };
    for (const Case& c : cases) {
        const std::string code = phoneLinkCode(c.key);
        // rfind at position 0 is a starts-with test on the fixed prefix and version.
        ASSERT_EQ(code.rfind("brimlow://link?v=1&k=", 0), 0u) << code;
        const std::string encoded = code.substr(phoneLinkCodePrefix.size());
        EXPECT_EQ(encoded.size(), 43u);
        EXPECT_TRUE(std::regex_match(encoded, std::regex("[A-Za-z0-9_-]+"))) << encoded;
        EXPECT_EQ(encoded.rfind(c.expectedStart, 0), 0u) << encoded;
    }
}

TEST(PhoneLinkQRCodeTest, ScaleFollowsTheBitmapWidth) {
    // Expected scales: a bitmap 33 pixels wide draws at 6, one 41 wide at 4, and ones 100 or 120
    // wide at 2.
    EXPECT_EQ(PhoneLinkQRCode::scale(41), 4);
    EXPECT_EQ(PhoneLinkQRCode::scale(100), 2);
    EXPECT_EQ(PhoneLinkQRCode::scale(120), 2);
    EXPECT_EQ(PhoneLinkQRCode::scale(33), 6);
}

TEST(PhoneLinkQRCodeTest, BitmapHasOnePixelPerModuleAndATwoModuleQuietZone) {
    const QImage bitmap = PhoneLinkQRCode::makeBitmap(phoneLinkCode(SymmetricKey::random()));
    ASSERT_FALSE(bitmap.isNull());
    // 64 bytes at level M need version 5: 37 modules.
    EXPECT_EQ(bitmap.width(), 37 + 4);
    EXPECT_EQ(bitmap.width(), bitmap.height());
    for (int i = 0; i < bitmap.width(); ++i) {
        // Checks that the two outermost rows and columns on each side, the quiet zone, are pure
        // white.
        for (int edge : {0, 1, bitmap.width() - 2, bitmap.width() - 1}) {
            EXPECT_EQ(qGray(bitmap.pixel(i, edge)), 255);
            EXPECT_EQ(qGray(bitmap.pixel(edge, i)), 255);
        }
    }
    // The finder pattern's corner module is dark.
    EXPECT_EQ(qGray(bitmap.pixel(2, 2)), 0);
    // Empty text yields a null image rather than a code.
    EXPECT_TRUE(PhoneLinkQRCode::makeBitmap("").isNull());
}

// zbarimg reads the code as a phone's camera would: from the drawn picture.
std::string decodeWithZbar(const QImage& image) {
    // Writes the image as a PNG in a temporary folder, runs zbarimg on it with a twenty-second
    // deadline, and gives back its raw output.
    testing::TemporaryFolder folder;
    const std::string file = folder.string() + "/code.png";
    EXPECT_TRUE(image.save(QString::fromStdString(file)));
    const RunResult result = runWithDeadline(
        {BRIMLOW_ZBARIMG, {"--raw", "-q", file}, std::nullopt, std::nullopt}, "", std::chrono::seconds(20));
    std::string output = result.output;
    // Trailing line endings are stripped so the output can be compared with the code itself.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

TEST(PhoneLinkQRCodeTest, DrawnCodeDecodesToTheLinkCodeInBothAppearances) {
    // Skips when the build recorded no zbarimg path, or a path marked as not found.
    if (std::string(BRIMLOW_ZBARIMG).empty() ||
        std::string(BRIMLOW_ZBARIMG).find("NOTFOUND") != std::string::npos) {
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    }
    const std::string code = phoneLinkCode(SymmetricKey::random());
    for (AppearanceMatch appearance : {AppearanceMatch::light, AppearanceMatch::dark}) {
        QWidget host;
        SettingsLook::forAppearance(appearance).apply(host);
        auto* qr = new PhoneLinkQRCode(&host);
        qr->setText(code);
        // 41 pixels at scale 4 with three pixels' margin on each side.
        ASSERT_EQ(qr->sizeHint().width(), 4 * (41 + 6));
        // Draw it on the window's own background, as the user sees it.
        QImage picture(qr->sizeHint() + QSize(40, 40), QImage::Format_RGB32);
        // The picture is 20 pixels larger than the code on each side and filled with the applied
        // look's window colour, so the light and dark codes are each decoded against their real
        // background.
        picture.fill(host.palette().color(QPalette::Window));
        QPainter painter(&picture);
        painter.drawImage(20, 20, qr->rendered());
        painter.end();
        EXPECT_EQ(decodeWithZbar(picture), code);
    }
}

// A key store whose operations fail on request, as a locked keyring does.
class FailingKeyStore final : public PhoneKeyStore {
public:
    std::optional<SymmetricKey> load() override {
        if (failLoad)
            throw PhoneKeychain::Error(-25308);
        return key;
    }
    // save keeps a key it already holds and gives that back, storing fresh only when empty, which
    // is why reopening the sheet shows the same code.
    SymmetricKey save(const SymmetricKey& fresh) override {
        if (failSave)
            throw PhoneKeychain::Error(-25308);
        if (!key)
            key = fresh;
        return *key;
    }
    // replace overwrites the held key whatever it was, and deleteKey below empties the store.
    void replace(const SymmetricKey& fresh) override {
        if (failReplace)
            throw PhoneKeychain::Error(-25299);
        key = fresh;
    }
    void deleteKey() override {
        if (failDelete)
            throw PhoneKeychain::Error(-25244);
        key.reset();
    }
    // It answers at once, as the app's in-memory stores do, so the sheet shows its outcome when shown.
    bool waitsForOtherProcess() const noexcept override { return false; }

    // Public, so tests read the stored key and set the failure flags directly.
    std::optional<SymmetricKey> key;
    bool failLoad = false;
    bool failSave = false;
    bool failReplace = false;
    bool failDelete = false;
};

class PhoneLinkSheetTest : public ::testing::Test {
protected:
    // The code text the sheet is showing, as a std::string to compare with phoneLinkCode.
    std::string shownCode(const PhoneLinkSheet& sheet) { return sheet.codeText()->code().toStdString(); }

    testing::TemporaryHome home;
    ManualClock clock;
    FailingKeyStore store;
    // The publisher works on this fixture's store and manual clock.
    PhoneLinkPublisher publisher{
        store, nullptr, false, [] { return std::string("mac"); }, PhoneLinkPublisher::Operations{}, clock};
};

TEST_F(PhoneLinkSheetTest, OpeningMakesAKeyAndShowsItsCodeAgainOnTheNextOpening) {
    PhoneLinkSheet sheet(publisher);
    // Showing the sheet makes the first key through save, and the store then holds it.
    sheet.show();
    ASSERT_TRUE(store.key.has_value());
    const std::string code = phoneLinkCode(*store.key);
    EXPECT_EQ(shownCode(sheet), code);
    EXPECT_TRUE(isShownIn(sheet.qrCode()));
    EXPECT_TRUE(isShownIn(sheet.rotateButton()));
    EXPECT_TRUE(isShownIn(sheet.disconnectButton()));
    EXPECT_FALSE(sheet.problem().has_value());
    sheet.hide();
    // The second showing finds the key already held, so the code does not change.
    sheet.show();
    EXPECT_EQ(shownCode(sheet), code);
    EXPECT_TRUE(sheet.closeButton()->isDefault());
}

TEST_F(PhoneLinkSheetTest, AFailedKeyShowsOnlyTheProblemAndTheCloseButton) {
    // With save throwing no key exists, so the sheet keeps only the problem text and the close
    // button.
    store.failSave = true;
    PhoneLinkSheet sheet(publisher);
    sheet.show();
    ASSERT_TRUE(sheet.problem().has_value());
    EXPECT_NE(sheet.problem()->toStdString().find("연결 키를 만들지 못했어요"), std::string::npos);
    EXPECT_FALSE(isShownIn(sheet.qrCode()));
    EXPECT_FALSE(isShownIn(sheet.codeText()));
    EXPECT_FALSE(isShownIn(sheet.copyButton()));
    EXPECT_FALSE(isShownIn(sheet.rotateButton()));
    EXPECT_FALSE(isShownIn(sheet.disconnectButton()));
    EXPECT_TRUE(isShownIn(sheet.closeButton()));
}

TEST_F(PhoneLinkSheetTest, CopyPutsTheCodeOnTheClipboardMarkedSecretAndNeverLogsIt) {
    testing::CapturedLog log;
    PhoneLinkSheet sheet(publisher);
    sheet.show();
    const std::string code = shownCode(sheet);
    sheet.copyButton()->click();
    // Copying sets copied and changes the button's title until copied resets, which is awaited
    // below for up to 4000 ms.
    EXPECT_TRUE(sheet.copied());
    EXPECT_EQ(sheet.copyButton()->text(), QStringLiteral("복사했어요"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toStdString(), code);
    // Besides the text, the clipboard carries password-manager hint formats that mark the content
    // as secret.
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_TRUE(runEventLoopUntil([&] { return !sheet.copied(); }, 4000));
    EXPECT_EQ(sheet.copyButton()->text(), QStringLiteral("복사"));

    // After a rotation the log must hold neither the old nor the new key part; only the shared
    // prefix may appear.
    sheet.confirmRotate();
    // Waits until the publisher has finished and the shown code differs from the first one.
    ASSERT_TRUE(runEventLoopUntil([&] { return !publisher.isChanging() && shownCode(sheet) != code; }));
    const std::string secret = code.substr(phoneLinkCodePrefix.size());
    const std::string rotated = shownCode(sheet).substr(phoneLinkCodePrefix.size());
    for (const auto& entry : log.entries) {
        EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find(rotated), std::string::npos) << entry.message;
    }
}

TEST_F(PhoneLinkSheetTest, RotationShowsTheNewCodeAndAFailureStaysInTheSheet) {
    PhoneLinkSheet sheet(publisher);
    sheet.show();
    const std::string first = shownCode(sheet);
    sheet.confirmRotate();
    ASSERT_TRUE(runEventLoopUntil([&] { return !publisher.isChanging() && shownCode(sheet) != first; }));
    // The new code is the one for the key that replace stored.
    EXPECT_EQ(shownCode(sheet), phoneLinkCode(*store.key));
    EXPECT_FALSE(sheet.problem().has_value());

    // With replace now throwing, the problem text appears, the previous code stays, and the sheet
    // stays open.
    store.failReplace = true;
    const std::string second = shownCode(sheet);
    sheet.confirmRotate();
    ASSERT_TRUE(runEventLoopUntil([&] { return sheet.problem().has_value(); }));
    EXPECT_NE(sheet.problem()->toStdString().find("새 연결 키를 저장하지 못했어요"), std::string::npos);
    EXPECT_EQ(shownCode(sheet), second);
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(PhoneLinkSheetTest, DisconnectClosesTheSheetOrKeepsItOpenWithTheFailure) {
    PhoneLinkSheet sheet(publisher);
    sheet.show();
    store.failDelete = true;
    // Deletion fails, so the sheet stays open and shows the problem.
    sheet.confirmDisconnect();
    ASSERT_TRUE(runEventLoopUntil([&] { return sheet.problem().has_value(); }));
    EXPECT_NE(sheet.problem()->toStdString().find("연결 키를 지우지 못했어요"), std::string::npos);
    EXPECT_TRUE(sheet.isVisible());

    store.failDelete = false;
    sheet.confirmDisconnect();
    // Pressing again clears the old text before it tries.
    EXPECT_FALSE(sheet.problem().has_value());
    // On success the sheet closes itself and the publisher is no longer linked.
    ASSERT_TRUE(runEventLoopUntil([&] { return !sheet.isVisible(); }));
    EXPECT_FALSE(publisher.isLinked());
    EXPECT_FALSE(sheet.problem().has_value());
}

TEST_F(PhoneLinkSheetTest, ConfirmationsAskBeforeActingAndCancelReadsCancel) {
    PhoneLinkSheet sheet(publisher);
    sheet.show();
    const std::string code = shownCode(sheet);
    // Clicking rotate only opens a confirmation with cancel and confirm buttons, and rejecting it
    // changes no code and starts no change.
    sheet.rotateButton()->click();
    ASSERT_NE(sheet.confirmation(), nullptr);
    EXPECT_EQ(sheet.confirmation()->text(), QStringLiteral("새 QR로 바꿀까요?"));
    QStringList titles;
    for (QAbstractButton* button : sheet.confirmation()->buttons())
        titles << button->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("취소")));
    EXPECT_TRUE(titles.contains(QStringLiteral("새 QR로 바꾸기")));
    sheet.confirmation()->reject();
    testing::drainEventLoop();
    EXPECT_EQ(shownCode(sheet), code);
    EXPECT_FALSE(publisher.isChanging());
}

} // namespace
} // namespace brimlow
