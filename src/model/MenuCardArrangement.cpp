/*
 * Keeps the user's arrangement of menu cards. Card keys name a card by provider and account, and
 * sortByMenuOrder applies a saved key order to a list of cards. The move methods turn a step or a
 * drag among the visible cards into a new saved order through moveCard and give it to the model.
 * setUsageName edits the model's usage-name map, stores and writes it, then reloads limits so the
 * decorated names follow.
 */
#include "model/MenuCardArrangement.h"

#include "limits/UsageName.h"
#include "model/HelperModel.h"
#include "model/MenuCardOrder.h"
#include "platform/SettingsKeys.h"

#include <algorithm>
#include <map>

namespace brimlow {

std::string MenuCardArrangement::cardKey(const SubscriptionLimits& limits) {
    return "subscription." + limits.id();
}

// A throwaway record with only provider and account set, so the key matches cardKey of any real
// record for that account.
std::string MenuCardArrangement::accountCardKey(SubscriptionLimits::Provider provider,
                                                const std::string& account) {
    SubscriptionLimits limits;
    limits.provider = provider;
    limits.account = account;
    return cardKey(limits);
}

std::vector<SubscriptionLimits> MenuCardArrangement::sortByMenuOrder(std::vector<SubscriptionLimits> cards,
                                                                     const std::vector<std::string>& order,
                                                                     const CardKey& key) {
    std::map<std::string, std::size_t> savedIndex;
    for (std::size_t index = 0; index < order.size(); ++index) {
        // try_emplace keeps the first index of a key listed twice: order {x, y, x} gives x index
        // 0.
        savedIndex.try_emplace(order[index], index);
    }
    struct Placed {
        std::optional<std::size_t> saved;
        std::size_t incoming;
    };
    std::vector<Placed> places;
    places.reserve(cards.size());
    for (std::size_t position = 0; position < cards.size(); ++position) {
        const auto found = savedIndex.find(key(cards[position]));
        // The incoming position is kept so the sorted entries can pick their cards back out.
        places.push_back({found == savedIndex.end() ? std::nullopt : std::optional(found->second), position});
    }
    // Saved cards first by their saved index, then the others in the order they came; the incoming
    // position decides every tie, so the result does not depend on the sort's stability.
    std::sort(places.begin(), places.end(), [](const Placed& a, const Placed& b) {
        if (a.saved && b.saved && *a.saved != *b.saved) {
            return *a.saved < *b.saved;
        }
        // A saved card sorts before an unsaved one; equal saved indexes fall through to the
        // incoming position.
        if (a.saved.has_value() != b.saved.has_value()) {
            return a.saved.has_value();
        }
        return a.incoming < b.incoming;
    });
    std::vector<SubscriptionLimits> sorted;
    sorted.reserve(cards.size());
    for (const auto& place : places) {
        // Each incoming index appears exactly once in places, so every card is moved out once.
        sorted.push_back(std::move(cards[place.incoming]));
    }
    return sorted;
}

std::vector<std::string> MenuCardArrangement::visibleCardKeys() const {
    std::vector<std::string> keys;
    for (const auto& card : model_.visibleLimits()) {
        keys.push_back(cardKey(card));
    }
    return keys;
}

void MenuCardArrangement::moveMenuCard(const SubscriptionLimits& limits, int offset) {
    const std::string key = cardKey(limits);
    // With keys {a, b, c}, moving c by -1 gives destination 1, a drag of c onto b; by -3 it gives
    // -1, out of range, and the current order is set again unchanged.
    const std::vector<std::string> keys = visibleCardKeys();
    const auto found = std::find(keys.begin(), keys.end(), key);
    const auto destination = std::distance(keys.begin(), found) + offset;
    // A step by `offset` is a drag onto the card that now holds the destination.
    const bool inRange =
        found != keys.end() && destination >= 0 && destination < static_cast<std::ptrdiff_t>(keys.size());
    model_.setMenuOrder(
        inRange ? moveCard(key, keys[static_cast<std::size_t>(destination)], keys, model_.menuOrder())
                : model_.menuOrder());
}

void MenuCardArrangement::moveMenuCardOnto(const std::string& dragged, const std::string& target) {
    // Keys not among the visible ones make moveCard return the saved order unchanged.
    model_.setMenuOrder(moveCard(dragged, target, visibleCardKeys(), model_.menuOrder()));
}

void MenuCardArrangement::setUsageName(const std::optional<std::string>& name, const std::string& key) {
    auto names = model_.usageNames();
    // An empty normalized name removes the entry, so the card falls back to its default name.
    if (auto normalized = normalizedUsageName(name)) {
        names[key] = std::move(*normalized);
    } else {
        names.erase(key);
    }
    // Observers are told of every rename, also one that changes nothing.
    model_.storeAndNotify(model_.usageNames_, std::move(names), &HelperModel::usageNamesChanged);
    // Writes the model's stored map after the store, so settings hold what the model kept.
    model_.writeSetting(settingKeys::usageNames.key, model_.usageNames());
    // Reloading makes decorate pick up the new name for the cards.
    model_.reloadLimits();
}

} // namespace brimlow
