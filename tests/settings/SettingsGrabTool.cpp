// Writes pictures of the settings window for people reviewing its look, light and dark, into the folder
// given as the only argument: the whole window, the Codex help popup, the rename sheet, the phone-link
// sheet and the folder sheet, over a model in a throwaway home with two Claude Code and two Codex
// accounts. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "menubar/UsageNameEditor.h"
#include "settings/AccountFolderSheet.h"
#include "settings/AccountRenameButton.h"
#include "settings/ApplicationLook.h"
#include "settings/PhoneLinkSheet.h"
#include "settings/SettingsScene.h"
#include "settings/SetupHelpButton.h"
#include "settings/SetupView.h"
#include "support/KoreanFont.h"
#include "support/PrivateSessionBus.h"

#include <QApplication>
#include <QDir>
#include <QFont>

#include <cstdio>

namespace brimlow::testing {
namespace {

// Saves the picture as NAME-THEME.png in the folder; false when it could not be written.
bool save(QWidget* widget, const QString& folder, const QString& name, const QString& theme) {
    const QString path =
        folder + QStringLiteral("/") + name + QStringLiteral("-") + theme + QStringLiteral(".png");
    if (!widget || !widget->grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writeSettingsGrabs(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "could not make the folder %s\n", qPrintable(folder));
        return false;
    }
    SettingsScene scene;
    std::unique_ptr<HelperModel> model = scene.makeSceneModel();
    model->setUsageName(std::string("업무용"), "subscription.claude-work");
    const ApplicationLook look(*model);
    bool written = true;
    for (AppTheme::Value theme : {AppTheme::light, AppTheme::dark}) {
        model->setAppTheme(theme);
        const QString name = theme == AppTheme::light ? QStringLiteral("light") : QStringLiteral("dark");
        SetupView measuring(*model, nullptr, false);
        SetupView view(*model, nullptr, true);
        view.resize(SetupView::columnWidth, measuring.sizeHint().height());
        view.show();
        drainEventLoop();
        written &= save(&view, folder, QStringLiteral("settings"), name);

        auto* help = view.section(SetupView::Section::codex)->findChild<SetupHelpButton*>();
        help->click();
        drainEventLoop();
        written &= save(help->popup(), folder, QStringLiteral("help"), name);
        help->popup()->close();

        view.findChild<AccountRenameButton*>(QStringLiteral("usageName.edit.subscription.codex-review"))
            ->click();
        drainEventLoop();
        written &= save(view.findChild<UsageNameEditor*>(), folder, QStringLiteral("rename"), name);
        view.state().setNaming(std::nullopt);
        drainEventLoop();

        view.state().setShowingPhoneLink(true);
        drainEventLoop();
        written &= save(view.linkSheet(), folder, QStringLiteral("link"), name);
        view.linkSheet()->close();
        drainEventLoop();

        view.state().setAddingFolder(AccountFolderKind::codex);
        drainEventLoop();
        written &= save(view.folderSheet(), folder, QStringLiteral("folder"), name);
        view.folderSheet()->close();
        drainEventLoop();
    }
    return written;
}

} // namespace
} // namespace brimlow::testing

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The window's sheets talk to the session bus: one of the tool's own, never the user's.
    brimlow::testing::PrivateSessionBus bus;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    brimlow::testing::preferKoreanFont();
    return brimlow::testing::writeSettingsGrabs(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
