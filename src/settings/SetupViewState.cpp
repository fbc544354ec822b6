/*
 * Each setter below goes through one compare-and-assign helper and emits its change signal only
 * when the stored value actually differed, so a repeated value never notifies listeners.
 */
#include "settings/SetupViewState.h"

#include <utility>

namespace brimlow {

namespace {

// Moves the value in and returns true only on a difference, so setting confirmingRemoval to false
// while it is already false returns false.
template <typename T> bool assign(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

void SetupViewState::setConfirmingRemoval(bool value) {
    if (assign(confirmingRemoval_, value))
        emit confirmingRemovalChanged();
}

void SetupViewState::setAddingFolder(std::optional<AccountFolderKind> value) {
    if (assign(addingFolder_, value))
        emit addingFolderChanged();
}

void SetupViewState::setNaming(std::optional<UsageNameTarget> value) {
    if (assign(naming_, std::move(value)))
        emit namingChanged();
}

void SetupViewState::setDraggingCard(std::optional<QString> value) {
    if (assign(draggingCard_, std::move(value)))
        emit draggingCardChanged();
}

void SetupViewState::setShowingPhoneLink(bool value) {
    if (assign(showingPhoneLink_, value))
        emit showingPhoneLinkChanged();
}

} // namespace brimlow
