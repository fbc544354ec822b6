/*
 * Records each switch before any set failure throws, so failed calls still appear.
 */
#include "desktop/MemoryLoginItem.h"

namespace brimlow {

void MemoryLoginItem::setEnabled(bool enabled) {
    calls_.push_back(enabled);
    if (failure_) {
        throw LoginItemError(*failure_);
    }
    enabled_ = enabled;
}

} // namespace brimlow
