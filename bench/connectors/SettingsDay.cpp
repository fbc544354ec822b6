// Writes the settings file of a user with 50 accounts after a full day: a reading of every account every
// five minutes in the history, the remembered limits of every account, and the user's other settings.
//
// Usage: brimlow_settings_day <settings file>
#include "limits/LimitsMemory.h"
#include "limits/RecentUsageHistory.h"
#include "platform/SettingsStore.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace brimlow;
    // Takes exactly one argument, the settings file path; 64 is the usage-error status of the
    // sysexits convention.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <settings file>\n", argv[0]);
        return 64;
    }
    const double end =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    RecentUsageHistory history;
    LimitsMemory memory;
    nlohmann::json order = nlohmann::json::array();
    nlohmann::json names = nlohmann::json::object();
    // 288 steps of 300 seconds span 86400 seconds: step 0 falls at end − 86100 and step 287 at end
    // itself.
    for (int step = 0; step < 288; ++step) {
        const double now = end - 86400 + 300 * (step + 1);
        std::vector<SubscriptionLimits> limits;
        for (int index = 0; index < 50; ++index) {
            SubscriptionLimits record;
            // Odd indices are Codex and even indices Claude, and index / 2 names the account, so
            // indices 0 and 1 both get account0: 25 accounts per provider.
            record.provider =
                index % 2 ? SubscriptionLimits::Provider::codex : SubscriptionLimits::Provider::claude;
            record.account = "account" + std::to_string(index / 2);
            // Five-hour use cycles through 0–99 each step, while seven-day use rises only every
            // third step.
            record.fiveHour = SubscriptionLimits::Window{static_cast<double>(step % 100), now + 3600};
            record.sevenDay =
                SubscriptionLimits::Window{static_cast<double>((step / 3) % 100), now + 86400 * 3};
            record.updatedAt = now;
            limits.push_back(record);
            // Only the last step fills the memory, the menu order and the names, so each holds
            // every account's latest reading once.
            if (step == 287) {
                const std::string provider = index % 2 ? "codex" : "claude";
                // 259200 seconds matches the three-day seven-day reset; reset times are truncated
                // to whole seconds.
                memory.files[record.id()] = LimitsFile{
                    1,
                    provider,
                    record.account,
                    {{"five_hour", {record.fiveHour->usedPercentage, static_cast<std::int64_t>(now + 3600)}},
                     {"seven_day",
                      {record.sevenDay->usedPercentage, static_cast<std::int64_t>(now + 259200)}}},
                    static_cast<std::int64_t>(now),
                    std::nullopt};
                order.push_back("subscription." + record.id());
                names["subscription." + record.id()] = "계정 " + std::to_string(index);
            }
        }
        history.record(std::move(limits), std::nullopt, now);
    }
    // History and memory are written first, then the remaining settings, all into the given file.
    FileSettingsStore settings(argv[1]);
    history.save(settings);
    memory.save(settings);
    settings.setData("claudeAutoConnect", R"({"declined":[],"enabled":true})");
    settings.setBool("setupDone", true);
    settings.setValue("menuOrder", order);
    settings.setValue("usageNames", names);
    settings.setString("usageDisplay", "used");
    return 0;
}
