// The general section: pickers and switches write the model; without an updater the update controls
// are off and the help says why.
#include "settings/GeneralSection.h"

#include "platform/FileDescriptor.h"
#include "settings/SettingsScene.h"
#include "settings/SetupHelpButton.h"
#include "settings/SetupSwitch.h"
#include "support/TemporaryInstallFolder.h"
#include "update/AppUpdater.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

namespace brimlow::testing {
namespace {

class GeneralSectionTest : public ::testing::Test {
protected:
    SettingsScene scene{false};
    std::unique_ptr<HelperModel> model = scene.makeModel();

    static void choose(QComboBox& picker, const QString& title) {
        const int index = picker.findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        picker.setCurrentIndex(index);
        emit picker.activated(index);
    }
};

TEST_F(GeneralSectionTest, PickersAndSwitchesWriteTheModel) {
    GeneralSection section(*model, SetupUpdater(nullptr));
    EXPECT_EQ(section.themePicker()->objectName(), QStringLiteral("settings.appTheme"));
    EXPECT_EQ(section.periodPicker()->objectName(), QStringLiteral("settings.recentUsage"));
    EXPECT_EQ(section.themePicker()->count(), 3);
    EXPECT_EQ(section.themePicker()->itemText(0), QStringLiteral("시스템 설정"));
    EXPECT_EQ(section.periodPicker()->count(), 5);

    choose(*section.themePicker(), QStringLiteral("다크"));
    EXPECT_EQ(model->appTheme(), AppTheme::dark);
    choose(*section.displayPicker(), QStringLiteral("사용량"));
    EXPECT_EQ(model->usageDisplay(), UsageDisplay::used);
    choose(*section.periodPicker(), QStringLiteral("최근 4시간"));
    EXPECT_EQ(model->recentUsagePeriod(), RecentUsagePeriod::fourHours);
    choose(*section.periodPicker(), QStringLiteral("표시 안 함"));
    EXPECT_EQ(model->recentUsagePeriod(), RecentUsagePeriod::off);

    // The flip goes to the login item; the switch shows what the model reads back from it.
    section.loginSwitch()->control()->click();
    EXPECT_TRUE(scene.loginItem.isEnabled());
    EXPECT_FALSE(model->failure().has_value());
    EXPECT_EQ(section.loginSwitch()->isOn(), model->launchAtLogin());
    model->setLaunchAtLoginField(true);
    EXPECT_TRUE(section.loginSwitch()->isOn());

    // A change made elsewhere shows here.
    model->setAppTheme(AppTheme::light);
    EXPECT_EQ(section.themePicker()->currentText(), QStringLiteral("라이트"));
}

TEST_F(GeneralSectionTest, WithoutUpdatesTheUpdateControlsAreOff) {
    GeneralSection section(*model, SetupUpdater(nullptr));
    EXPECT_FALSE(section.updatesSwitch()->control()->isEnabled());
    EXPECT_FALSE(section.checkButton()->isEnabled());
    EXPECT_EQ(section.helpButton()->help(),
              QStringLiteral(
                  "한도 표시는 메뉴 창과 메뉴 막대, Claude Code 상태줄의 숫자를 남은 양이나 사용량으로 보여 "
                  "줘요. 개발용 빌드라 업데이트하지 않아요."));
    EXPECT_EQ(section.versionLabel()->text(), QStringLiteral("버전 ") + AppUpdater::versionText());
    EXPECT_TRUE(
        GeneralSection::helpText(SetupUpdater::Availability::available)
            .endsWith(QStringLiteral("자동으로 업데이트를 켜 두면 새 버전을 받아 설치하고 앱을 다시 켜요.")));
}

TEST_F(GeneralSectionTest, ACopyInASharedFolderSaysItIsUpdatedTheWayItWasInstalled) {
    // A build with a feed, installed into a prefix it shares with other programs: no release marker.
    const TemporaryInstallFolder prefix("bin");
    AppUpdater::Environment environment;
    environment.updater.settings.publicFeedURL = "https://updates.test/brimlow/linux/feed.xml";
    environment.updater.installedFolder = QString::fromStdString(prefix.string());
    AppUpdater updater(std::move(environment));
    ASSERT_FALSE(updater.isAvailable());
    GeneralSection section(*model, SetupUpdater(&updater));
    EXPECT_FALSE(section.updatesSwitch()->control()->isEnabled());
    EXPECT_FALSE(section.checkButton()->isEnabled());
    EXPECT_TRUE(section.helpButton()->help().endsWith(QStringLiteral(
        "다른 프로그램과 함께 쓰는 폴더에 설치되어 있어서 앱이 직접 업데이트하지 않아요. 설치한 "
        "방법으로 업데이트해 주세요.")));
}

// While the test whether the folder's names swap waits for another process's update lock, it is not known
// whether the copy updates itself: the help says nothing of updates either way, and the controls wait.
TEST_F(GeneralSectionTest, WhileItIsNotKnownWhetherTheCopyUpdatesItselfNothingIsSaidOfUpdates) {
    const TemporaryInstallFolder installed;
    std::ofstream(installed.path() / "brimlow.release") << R"({"version": "1.0.0", "build": "57"})";
    FileDescriptor held(::open(installed.parent().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    AppUpdater::Environment environment;
    environment.updater.settings.publicFeedURL = "https://updates.test/brimlow/linux/feed.xml";
    environment.updater.installedFolder = QString::fromStdString(installed.string());
    AppUpdater updater(std::move(environment));
    GeneralSection section(*model, SetupUpdater(&updater));
    EXPECT_EQ(SetupUpdater(&updater).availability(), SetupUpdater::Availability::settingUp);
    EXPECT_FALSE(section.updatesSwitch()->control()->isEnabled());
    EXPECT_FALSE(section.checkButton()->isEnabled());
    EXPECT_EQ(
        section.helpButton()->help(),
        QStringLiteral("한도 표시는 메뉴 창과 메뉴 막대, Claude Code 상태줄의 숫자를 남은 양이나 사용량으로 "
                       "보여 줘요."));
}

} // namespace
} // namespace brimlow::testing
