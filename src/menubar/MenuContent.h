#pragma once

#include "menubar/BrandPalette.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace brimlow {

class Clock;
class HelperModel;

// What the tray popover shows: the logo, one usage card per shown account (or a short text when there is
// none yet), the iPhone publishing line and the footer buttons. It keeps no state of its own: it reads the
// model, rebuilds when what it reads changes and every 30 seconds, and calls the model's operations.
class MenuContent : public QWidget {
    Q_OBJECT

public:
    // What the popover's host does for the content.
    struct Actions {
        // Closes the popover, then opens (or brings forward) the settings window. "설정…" and the cards'
        // "순서 바꾸기" (after it set the model's revealsMenuCardOrder) run it.
        std::function<void()> openSetup;
        // Asks the application to terminate ("종료"); QCoreApplication::quit when empty.
        std::function<void()> quit;
    };

    // `clock` gives the cards their "now"; the system clock when null.
    MenuContent(HelperModel& model, Actions actions, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~MenuContent() override;

    // The appearance the content is drawn in now: the one its palette holds. The content never works out
    // the theme itself; it takes the application's look from the palette it inherits.
    AppearanceMatch appearance() const;

    // How many cards it shows, and how tall their list is drawn (0 when there is none).
    int cardCount() const;
    int cardListHeight() const;

signals:
    // The preferred size changed (cards came or went); the popover should adopt sizeHint().
    void preferredSizeChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Tab goes through the cards and buttons in the order they are on screen.
    bool focusNextPrevChild(bool next) override;

private:
    void rebuild();
    void followAppearance();
    void updateSyncLine();
    void fitCardList();
    void showCardMenu(QWidget* card, const QPoint& position);
    void revealCardOrder();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace brimlow
