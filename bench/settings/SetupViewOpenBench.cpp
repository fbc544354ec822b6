// Times the first opening of the settings window in this process, as the host opens it: the measuring
// instance, the shown instance, show() and the first paint. Prints milliseconds for each step.
#include "settings/SetupView.h"

#include "settings/SettingsScene.h"
#include "support/KoreanFont.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    brimlow::testing::preferKoreanFont();
    brimlow::testing::SettingsScene scene;
    auto model = scene.makeSceneModel();

    QElapsedTimer clock;
    clock.start();
    brimlow::SetupView measuring(*model, nullptr, false);
    const int height = measuring.sizeHint().height();
    const qint64 measured = clock.nsecsElapsed();
    brimlow::SetupView view(*model, nullptr, true);
    view.resize(brimlow::SetupView::columnWidth, std::min(height, 900));
    const qint64 built = clock.nsecsElapsed();
    FirstPaint paint;
    view.installEventFilter(&paint);
    view.show();
    const qint64 shown = clock.nsecsElapsed();
    while (!paint.painted)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const qint64 painted = clock.nsecsElapsed();
    std::printf("measure %.1f ms, build %.1f ms, show %.1f ms, first paint %.1f ms, total %.1f ms\n",
                measured / 1e6, (built - measured) / 1e6, (shown - built) / 1e6, (painted - shown) / 1e6,
                painted / 1e6);
    return 0;
}
