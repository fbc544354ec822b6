#pragma once

#include <QString>

#include <functional>

class QMimeData;
class QObject;

namespace brimlow {

class SetupViewState;

// The drag logic of the menu-card order rows, bound to the window's dragged-card state. A drag
// started on a row carries the card key; each row it enters moves the dragged card to that row's
// place at once, so dropping only ends the drag.
//
// Only drags that started in this section of this window count: the payload must be a card key of
// ours that equals the card being dragged, and the drag's source must be this section, which every
// row's drag names as its source.
// The dragged card is forgotten whenever a drag ends, wherever it was released, so a later drop from
// elsewhere can never move a card.
class MenuCardDrag {
public:
    // The payload's own type beside the plain text.
    static constexpr const char* mimeType = "application/x-brimlow-menu-card";

    using MoveOnto = std::function<void(const QString& dragged, const QString& target)>;
    // Whether a drag source (the object the drag names as its source, or null for another
    // application's drag) is this section's.
    using IsOwnRow = std::function<bool(const QObject* source)>;

    MenuCardDrag(SetupViewState& state, MoveOnto moveOnto, IsOwnRow isOwnRow);

    // The payload of a drag of the card.
    static QMimeData* payload(const QString& cardKey);

    void dragStarted(const QString& cardKey);
    // Whether a drag over a row is one of ours; the row accepts it (as a move) only then.
    bool accepts(const QMimeData* data, const QObject* source) const;
    // The pointer entered the row of `target`.
    void dropEntered(const QString& target, const QMimeData* data, const QObject* source);
    // The drag was released on a row; tells whether it was ours.
    bool performDrop(const QMimeData* data, const QObject* source);
    // The drag ended, wherever it was released or cancelled.
    void dragEnded();

private:
    SetupViewState& state_;
    MoveOnto moveOnto_;
    IsOwnRow isOwnRow_;
};

} // namespace brimlow
