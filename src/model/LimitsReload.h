#pragma once

#include "limits/LimitsMemory.h"
#include "limits/RecentUsageHistory.h"
#include "limits/SubscriptionLimits.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brimlow {

class HelperModel;

// Turning the limits folder into what the user sees: the reload with the remembered limits and the
// sample history it keeps, the card decorations, and the menu-bar summary both publishers get.
class LimitsReload {
public:
    // Reads the remembered limits and the history from the model's settings.
    explicit LimitsReload(HelperModel& model);

    const LimitsMemory& memory() const noexcept { return memory_; }
    const RecentUsageHistory& recentHistory() const noexcept { return recentHistory_; }

    void reload();
    // The menu title and gauge of the visible limits, then both publishers get them.
    void showAndPublish(const std::vector<SubscriptionLimits>& visible);
    SubscriptionLimits decorate(const SubscriptionLimits& limits) const;
    std::optional<std::string> planLabel(const SubscriptionLimits& limits) const;
    std::optional<std::string> defaultUsageName(const SubscriptionLimits& limits) const;

private:
    // Records the kept limits in the history and saves what changed.
    std::vector<SubscriptionLimits> recordHistory(std::vector<SubscriptionLimits> kept, double now);
    void saveMemory(const LimitsMemory& before);
    // Logs (once per distinct failure) a limits folder that cannot be read and the files of active
    // accounts that gave no record.
    void reportUnreadable(const std::filesystem::path& directory, const std::set<std::string>& allowedKeys,
                          const std::vector<SubscriptionLimits>& loaded);

    HelperModel& model_;
    LimitsMemory memory_;
    RecentUsageHistory recentHistory_;
};

} // namespace brimlow
