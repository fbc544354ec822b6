#pragma once

#include "limits/SubscriptionLimits.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brimlow {

class HelperModel;

// The order of the menu cards and the names the user gives accounts.
class MenuCardArrangement {
public:
    using CardKey = std::function<std::string(const SubscriptionLimits&)>;

    explicit MenuCardArrangement(HelperModel& model) : model_(model) {}

    // "subscription." + provider + "-" + account.
    static std::string cardKey(const SubscriptionLimits& limits);
    // The same for an account that may have no limits yet.
    static std::string accountCardKey(SubscriptionLimits::Provider provider, const std::string& account);
    // Cards whose key is in `order` first, by their place there, then the others in the order they came.
    static std::vector<SubscriptionLimits> sortByMenuOrder(std::vector<SubscriptionLimits> cards,
                                                           const std::vector<std::string>& order,
                                                           const CardKey& key);

    void moveMenuCard(const SubscriptionLimits& limits, int offset);
    void moveMenuCardOnto(const std::string& dragged, const std::string& target);
    void setUsageName(const std::optional<std::string>& name, const std::string& key);

private:
    // The card keys of the visible limits, in the order they are shown.
    std::vector<std::string> visibleCardKeys() const;

    HelperModel& model_;
};

} // namespace brimlow
