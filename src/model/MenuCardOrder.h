#pragma once

#include <string>
#include <vector>

namespace brimlow {

// `front` unchanged, followed by the keys of `second` that `front` does not hold, in their order.
std::vector<std::string> normalizeCardOrder(const std::vector<std::string>& front,
                                            const std::vector<std::string>& second);

// The saved order after the card `moved` was dragged onto `target` among the displayed `keys`: moving
// forward it lands just after the target, backward just before it; the saved keys of cards not
// displayed follow in their saved order. `order` unchanged when the move means nothing.
std::vector<std::string> moveCard(const std::string& moved, const std::string& target,
                                  const std::vector<std::string>& keys,
                                  const std::vector<std::string>& order);

} // namespace brimlow
