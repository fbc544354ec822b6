/*
 * Implements the drag rules of the menu-card rows, keeping the dragged card's key in the shared
 * view state. A drag counts only while that key is set, the source passes `IsOwnRow`, and both
 * payload forms equal the key. Entering another row moves the card at once. A drop or any end of
 * the drag clears the key.
 */
#include "settings/MenuCardDrag.h"

#include "settings/SetupViewState.h"

#include <QMimeData>

namespace brimlow {

MenuCardDrag::MenuCardDrag(SetupViewState& state, MoveOnto moveOnto, IsOwnRow isOwnRow)
    : state_(state), moveOnto_(std::move(moveOnto)), isOwnRow_(std::move(isOwnRow)) {}

QMimeData* MenuCardDrag::payload(const QString& cardKey) {
    auto* data = new QMimeData;
    data->setText(cardKey);
    // The key travels both as plain text and under the custom type; `accepts` requires both to
    // match.
    data->setData(QString::fromLatin1(mimeType), cardKey.toUtf8());
    return data;
}

void MenuCardDrag::dragStarted(const QString& cardKey) {
    state_.setDraggingCard(cardKey);
}

bool MenuCardDrag::accepts(const QMimeData* data, const QObject* source) const {
    const auto& dragging = state_.draggingCard();
    // A null source is another application's drag and is refused here before `isOwnRow_` sees it.
    if (!dragging || !data || !source || !isOwnRow_(source))
        return false;
    if (!data->hasFormat(QString::fromLatin1(mimeType)))
        return false;
    return QString::fromUtf8(data->data(QString::fromLatin1(mimeType))) == *dragging &&
           data->text() == *dragging;
}

void MenuCardDrag::dropEntered(const QString& target, const QMimeData* data, const QObject* source) {
    if (!accepts(data, source))
        return;
    const QString dragged = *state_.draggingCard();
    // Re-entering the dragged card's own row moves nothing.
    if (dragged == target)
        return;
    moveOnto_(dragged, target);
}

bool MenuCardDrag::performDrop(const QMimeData* data, const QObject* source) {
    const bool ours = accepts(data, source);
    // Only a drop of ours clears the state here; `dragEnded` clears it regardless.
    if (ours)
        state_.setDraggingCard(std::nullopt);
    return ours;
}

void MenuCardDrag::dragEnded() {
    state_.setDraggingCard(std::nullopt);
}

} // namespace brimlow
