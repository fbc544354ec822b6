#include "app/ApplicationEntry.h"

#include "app/AppDelegate.h"
#include "app/KoreanTexts.h"
#include "app/PlatformOpening.h"
#include "app/SessionBusLoss.h"
#include "app/TerminationSignals.h"
#include "connectors/ClaudeCodeSetupCommand.h"
#include "desktop/SingleInstance.h"
#include "desktop/XdgAutostartLoginItem.h"
#include "limits/HomeFolder.h"
#include "menubar/AccessibleTree.h"
#include "model/HelperModel.h"
#include "platform/qt/BackgroundSettingsStore.h"
#include "update/AppUpdater.h"
#include "update/UpdateStartup.h"
#include "update/UpdateTrial.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace brimlow {

namespace {

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return variables;
}

int runApplication(int& argc, char** argv) {
    // Taken before anything is started, so that nothing else holds the watcher's channel.
    std::optional<FileDescriptor> report = UpdateTrial::takeReportChannel();
    // A toolkit that finds no display ends this start with a status of its own: no failure of this
    // release, which an update's watcher must not refuse for it.
    const std::unique_ptr<QApplication> application = openPlatform(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brimlow"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brimlow"));
    QApplication::setDesktopFileName(QStringLiteral("net.quillonworks.brimlow"));
    // The tray item keeps the application alive; closing the settings window only hides it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before anything asks for an accessible interface, so a screen reader meets our own tree.
    installAccessibleTree();
    // Every text of the application is Korean, so the durations, dates and times written into those
    // texts are Korean too, and so are Qt's own, whatever language the session runs in.
    useKoreanTexts(*application);
    // From here on, the end of the session, Ctrl-C or a closed terminal quits as the quit button does,
    // so that nothing set is lost; a signal that comes before the event loop runs is acted on then.
    TerminationSignals terminationSignals;

    // A version that an update started waits for the one it replaces to let go of the name and lock;
    // the mark is not passed on to anything this process starts.
    const bool restarted = qEnvironmentVariableIsSet(UpdateTrial::restartVariable);
    qunsetenv(UpdateTrial::restartVariable);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SingleInstance instance;
    switch (instance.claim(bus, SingleInstance::defaultRuntimeFolder(),
                           restarted ? std::chrono::seconds(10) : std::chrono::seconds(0))) {
    case SingleInstance::Outcome::first:
        break;
    // A release an update started that finds another Brimlow keeping the name or the lock past its wait
    // has not failed, whether that one answered or hangs.
    case SingleInstance::Outcome::handedOver:
        return restarted ? UpdateTrial::nameTakenStatus : 0;
    case SingleInstance::Outcome::alreadyRunning:
        std::fputs("brimlow: already running in this session.\n", stderr);
        return restarted ? UpdateTrial::nameTakenStatus : 1;
    case SingleInstance::Outcome::unanswered:
        std::fprintf(stderr, "%s\n", qPrintable(instance.failure()));
        return restarted ? UpdateTrial::nameTakenStatus : 1;
    case SingleInstance::Outcome::failed:
        std::fprintf(stderr, "%s\n", qPrintable(instance.failure()));
        return 1;
    }

    // A release kept for this start replaces this one now, on trial; this one leaves it the name.
    const QString ownFolder = QCoreApplication::applicationDirPath();
    const std::uint64_t runningBuild =
        QString::fromStdString(UpdateBuildSettings::current().buildNumber).toULongLong();
    if (UpdateStartup::prepare(ownFolder, runningBuild, application.get())) {
        return 0;
    }
    SessionBusLoss busLoss(bus);

    // The model first, then the updater, then the delegate; the delegate's launch steps run once the
    // event loop does.
    // One store of the settings file for the model and its publishers; written off this thread, and
    // whatever is still unwritten at the end is written when it goes.
    BackgroundSettingsStore defaults;
    XdgAutostartLoginItem loginItem = XdgAutostartLoginItem::current();
    HelperModel::Options options;
    options.standardDefaults = &defaults;
    HelperModel model(defaults, homeDirectoryURL(), ClaudeCodeSetup::CommandEnvironment::current(),
                      processEnvironment(), loginItem, std::move(options));
    AppUpdater updater;
    AppDelegate delegate(model, &updater);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                     &AppDelegate::applicationShouldHandleReopen);
    // A release on trial shows that it runs by running a few seconds with the name once it has launched.
    UpdateStartup::launchThenConfirm(ownFolder, runningBuild, std::move(report), &delegate,
                                     [&delegate] { delegate.applicationDidFinishLaunching(); });
    return QApplication::exec();
}

} // namespace

} // namespace brimlow

// What an update's watcher asks of the release it knows runs here: whether it opens the platform where
// the new release failed. Only the application object is made; exit status 0 where it stands.
extern "C" int brimlow_open_platform(int argc, char** argv) {
    brimlow::openPlatform(argc, argv);
    return 0;
}

extern "C" int brimlow_run_application(int argc, char** argv) {
    try {
        return brimlow::runApplication(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brimlow: %s\n", error.what());
    } catch (...) {
        std::fputs("brimlow: the application stopped on an unknown error.\n", stderr);
    }
    return 1;
}
