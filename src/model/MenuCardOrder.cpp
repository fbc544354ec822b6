/*
 * Reorders plain key lists: moveCard moves one displayed key to its drop place, and
 * normalizeCardOrder appends the saved keys the displayed list lacks.
 */
#include "model/MenuCardOrder.h"

#include <algorithm>
#include <iterator>

namespace brimlow {

std::vector<std::string> normalizeCardOrder(const std::vector<std::string>& front,
                                            const std::vector<std::string>& second) {
    std::vector<std::string> order = front;
    for (const auto& key : second) {
        // Only `front` is searched, so a key repeated in `second` and missing from `front` is
        // appended each time.
        if (std::find(front.begin(), front.end(), key) == front.end()) {
            order.push_back(key);
        }
    }
    return order;
}

std::vector<std::string> moveCard(const std::string& moved, const std::string& target,
                                  const std::vector<std::string>& keys,
                                  const std::vector<std::string>& order) {
    const auto from = std::find(keys.begin(), keys.end(), moved);
    const auto to = std::find(keys.begin(), keys.end(), target);
    if (from == keys.end() || to == keys.end() || from == to) {
        return order;
    }
    const auto i = std::distance(keys.begin(), from);
    const auto j = std::distance(keys.begin(), to);
    std::vector<std::string> moving = keys;
    std::string key = std::move(moving[static_cast<std::size_t>(i)]);
    // Erasing before inserting at j gives the header's rule: keys {a, b, c}, a onto c (i 0, j 2)
    // yields {b, c, a}; c onto a (i 2, j 0) yields {c, a, b}.
    moving.erase(moving.begin() + i);
    moving.insert(moving.begin() + j, std::move(key));
    // Saved keys of cards not displayed follow the displayed ones.
    return normalizeCardOrder(moving, order);
}

} // namespace brimlow
