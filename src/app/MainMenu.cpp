/*
 * Builds the application and window menus' actions with their shortcuts; actions() hands both
 * lists to the windows that add them.
 */
#include "app/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>

namespace brimlow {

// Only the window menu gets a title; the application menu is made untitled.
MainMenu::MainMenu() : windowMenu_(QStringLiteral("윈도우")) {
    QAction* quit =
        applicationMenu_.addAction(QStringLiteral("Brimlow 종료"), [] { QCoreApplication::quit(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QAction* close = windowMenu_.addAction(QStringLiteral("닫기"), [] {
        // With no active window of this application, the action does nothing.
        if (QWidget* window = QApplication::activeWindow()) {
            window->close();
        }
    });
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QAction* minimise = windowMenu_.addAction(QStringLiteral("최소화"), [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->showMinimized();
        }
    });
    minimise->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
}

QList<QAction*> MainMenu::actions() const {
    // The application menu's items come first, then the window menu's.
    return applicationMenu_.actions() + windowMenu_.actions();
}

} // namespace brimlow
