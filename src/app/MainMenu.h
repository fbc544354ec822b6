#pragma once

#include <QList>
#include <QMenu>
#include <memory>

class QAction;

namespace brimlow {

// The application's main menu: the application menu with "Brimlow 종료" (Ctrl+Q) and the "윈도우" menu
// with "닫기" (Ctrl+W) and "최소화" (Ctrl+M), acting on the active window. No window shows a menu bar;
// each window takes the actions so their shortcuts work wherever the user is.
class MainMenu {
public:
    MainMenu();

    QMenu& applicationMenu() { return applicationMenu_; }
    QMenu& windowMenu() { return windowMenu_; }
    // Every item, for a window to add.
    QList<QAction*> actions() const;

private:
    QMenu applicationMenu_;
    QMenu windowMenu_;
};

} // namespace brimlow
