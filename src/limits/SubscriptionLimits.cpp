/*
 * Builds and works with an account's limits record. A record comes either from a provider's limits
 * file or from the application's own camelCase JSON. The limits file uses snake_case keys and is
 * checked for version 1, a known provider and at least one usable window. The application JSON
 * adds the user-given name and the recent-usage history. Window helpers turn a used percentage
 * into the whole remaining percent and a budget level, and the ordering helpers compare records by
 * normalized provider and account text.
 */
#include "limits/SubscriptionLimits.h"

#include "limits/Rounding.h"
#include "limits/UsageName.h"
#include "limits/Utf8Scalars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utf8proc.h>

namespace brimlow {

namespace {

// The Unicode scalars of a text after canonical composition (NFC), for comparing texts the way people
// read them rather than by the bytes of one spelling.
std::vector<utf8proc_int32_t> normalizedScalars(const std::string& text) {
    std::vector<utf8proc_int32_t> scalars;
    // utf8proc_NFC returns a newly allocated buffer, or null on failure, in which case the text is
    // compared as given; the buffer is freed below once its scalars are copied out.
    utf8proc_uint8_t* composed = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
    const std::string_view source =
        composed ? std::string_view(reinterpret_cast<const char*>(composed)) : std::string_view(text);
    forEachUtf8Scalar(source, [&](std::int32_t scalar, std::string_view) {
        // Not UTF-8: the stray byte is ordered as U+FFFD so that the order stays total.
        scalars.push_back(scalar < 0 ? 0xFFFD : scalar);
    });
    std::free(composed);
    return scalars;
}

// A record's sort key, built once so that comparisons do no Unicode work.
struct OrderKey {
    std::vector<utf8proc_int32_t> provider;
    std::vector<utf8proc_int32_t> account;

    explicit OrderKey(const SubscriptionLimits& limits)
        : provider(normalizedScalars(std::string(rawValue(limits.provider)))),
          account(normalizedScalars(limits.account)) {}

    // Vectors compare lexicographically, so an account that is a prefix of another sorts first;
    // equal keys are neither less, which lets a stable sort keep their input order.
    bool operator<(const OrderKey& other) const {
        if (provider != other.provider) {
            return provider < other.provider;
        }
        return account < other.account;
    }
};

// An absent key gives nothing, but a present one that is not a valid window throws JsonCodingError
// rather than being dropped.
std::optional<SubscriptionLimits::Window> optionalWindow(const nlohmann::json& object, const char* key,
                                                         DateEpoch epoch) {
    const auto* member = optionalMember(object, key);
    if (!member) {
        return std::nullopt;
    }
    return SubscriptionLimits::Window::fromJson(*member, epoch);
}

std::optional<std::string> optionalString(const nlohmann::json& object, const char* key) {
    const auto* member = optionalMember(object, key);
    if (!member) {
        return std::nullopt;
    }
    return jsonString(*member);
}

// One window of a limits file for the record, or nothing when the entry is missing, its used percentage
// lies outside 0...100 or its reset time is not finite.
std::optional<SubscriptionLimits::Window> limitsFileWindow(const nlohmann::json& windows, const char* name) {
    const auto found = windows.find(name);
    if (found == windows.end()) {
        return std::nullopt;
    }
    // fromLimitsFileJson has already checked the entry's shape, so only the value is judged here:
    // a used percentage outside 0...100, NaN included, drops just this window and not the file.
    const double used = jsonNumber(requiredMember(*found, "used_percentage"));
    if (!(used >= 0 && used <= 100)) {
        return std::nullopt;
    }
    SubscriptionLimits::Window window{used, std::nullopt};
    if (const auto* resetsAt = optionalMember(*found, "resets_at")) {
        const double seconds = jsonNumber(*resetsAt);
        // A non-finite reset time also drops the window, so every kept window meets
        // RecentUsageSample's usability rules.
        if (!std::isfinite(seconds)) {
            return std::nullopt;
        }
        window.resetsAt = seconds;
    }
    return window;
}

} // namespace

std::string_view rawValue(SubscriptionLimits::Provider provider) noexcept {
    // Any value other than codex maps to "claude", which covers both providers.
    return provider == SubscriptionLimits::Provider::codex ? "codex" : "claude";
}

std::optional<SubscriptionLimits::Provider> providerFromRawValue(std::string_view raw) noexcept {
    if (raw == "claude") {
        return SubscriptionLimits::Provider::claude;
    }
    if (raw == "codex") {
        return SubscriptionLimits::Provider::codex;
    }
    return std::nullopt;
}

std::string_view displayName(SubscriptionLimits::Provider provider) noexcept {
    return provider == SubscriptionLimits::Provider::codex ? "Codex" : "Claude";
}

std::string_view refreshHint(SubscriptionLimits::Provider provider) noexcept {
    return provider == SubscriptionLimits::Provider::codex
               ? "맥이 켜져 있으면 5분마다 새로 받아요."
               : "이 계정으로 Claude Code에서 대화하면 새로 받아요.";
}

// Rounding at a millionth of a percent before the floor absorbs noise: if 1 - 0.34 scales to
// 65.99999999999999, the rounding makes it 66, where flooring directly would give 65. Used above
// 100 clamps remaining to 0, and used -50 gives 150.
long long wholeRemainingPercent(const SubscriptionLimits::Window& window) noexcept {
    const double used = window.usedPercentage / 100;
    const double remaining = 1 - used >= 0 ? 1 - used : 0;
    const double scaled = remaining * 100 * 1'000'000;
    const double percent = std::floor(roundHalfAwayFromZero(scaled) / 1'000'000);
    // Only a used percentage far below zero leaves the integer range; the clamp keeps the conversion
    // defined.
    constexpr double limit = 9'223'372'036'854'774'784.0; // the largest double below 2^63
    return static_cast<long long>(std::min(percent, limit));
}

// Checks run from the worst level down and the first match wins. Used 99.5 leaves 0.5, which
// floors to 0, so the window is limitReached before it is full. With warningRatio 0.8, used 85 is
// warning and used 60 is moreThanHalfUsed.
BudgetStatus SubscriptionLimits::Window::budgetStatus(double warningRatio) const noexcept {
    const double used = usedPercentage / 100;
    if (wholeRemainingPercent(*this) == 0 || used > 1) {
        return BudgetStatus::limitReached;
    }
    if (warningRatio <= used) {
        return BudgetStatus::warning;
    }
    if (used >= 0.5) {
        return BudgetStatus::moreThanHalfUsed;
    }
    return BudgetStatus::plenty;
}

nlohmann::json SubscriptionLimits::Window::toJson(DateEpoch epoch) const {
    nlohmann::json json = nlohmann::json::object();
    json["usedPercentage"] = finiteJsonNumber(usedPercentage);
    if (resetsAt) {
        json["resetsAt"] = encodeDate(*resetsAt, epoch);
    }
    return json;
}

SubscriptionLimits::Window SubscriptionLimits::Window::fromJson(const nlohmann::json& json, DateEpoch epoch) {
    Window window;
    window.usedPercentage = jsonNumber(requiredMember(json, "usedPercentage"));
    if (const auto* resetsAt = optionalMember(json, "resetsAt")) {
        window.resetsAt = decodeDate(*resetsAt, epoch);
    }
    return window;
}

std::string SubscriptionLimits::id() const {
    return std::string(rawValue(provider)) + "-" + account;
}

std::optional<SubscriptionLimits::Window> SubscriptionLimits::primaryWindow() const {
    return sevenDay ? sevenDay : fiveHour;
}

std::optional<SubscriptionLimits::Window> SubscriptionLimits::secondaryWindow() const {
    return sevenDay ? fiveHour : std::nullopt;
}

std::string_view SubscriptionLimits::primaryLabel() const {
    return sevenDay ? "주간" : "5시간";
}

bool SubscriptionLimits::primaryResetPassed(double now) const {
    const auto primary = primaryWindow();
    // A window without a reset time never counts as passed, and the bound is inclusive: a resetsAt
    // equal to now has passed.
    return primary && primary->resetsAt && *primary->resetsAt <= now;
}

std::string SubscriptionLimits::title(bool showsAccount) const {
    std::string title(brimlow::displayName(provider));
    // A user-given name wins even when showsAccount is false; a name that normalizes to nothing,
    // such as one of only spaces, acts as if there were none.
    if (const auto name = normalizedUsageName(displayName)) {
        return title + " · " + *name;
    }
    if (showsAccount) {
        return title + " · " + account;
    }
    return title;
}

std::optional<SubscriptionLimits> SubscriptionLimits::fromLimitsFileData(std::string_view bytes) {
    try {
        // Unparsable bytes and a parsed but invalid file both come back as nothing, so no
        // JsonCodingError leaves this function.
        return fromLimitsFileJson(parseJson(bytes));
    } catch (const JsonCodingError&) {
        return std::nullopt;
    }
}

std::optional<SubscriptionLimits> SubscriptionLimits::fromLimitsFileJson(const nlohmann::json& json) {
    // Every required member is read and type-checked before version and provider are judged, so a
    // mistyped member anywhere rejects the file just as an unknown version or provider does.
    try {
        const long long version = jsonInteger(requiredMember(json, "version"));
        const std::string providerValue = jsonString(requiredMember(json, "provider"));
        std::string account = jsonString(requiredMember(json, "account"));
        const nlohmann::json& windows = requiredMember(json, "windows");
        if (!windows.is_object()) {
            return std::nullopt;
        }
        // Every entry must be a window, even of a name that is not shown.
        for (const auto& entry : windows) {
            // The read values are discarded; these calls only throw for an entry without a numeric
            // used_percentage or with a non-numeric resets_at, which rejects the whole file,
            // unlike the range checks in limitsFileWindow that drop a single window.
            jsonNumber(requiredMember(entry, "used_percentage"));
            if (const auto* resetsAt = optionalMember(entry, "resets_at")) {
                jsonNumber(*resetsAt);
            }
        }
        const double updatedAt = jsonNumber(requiredMember(json, "updated_at"));
        std::optional<std::string> planTier = optionalString(json, "plan_tier");

        const auto provider = providerFromRawValue(providerValue);
        if (version != 1 || !provider) {
            return std::nullopt;
        }
        SubscriptionLimits limits;
        limits.provider = *provider;
        limits.account = std::move(account);
        limits.fiveHour = limitsFileWindow(windows, "five_hour");
        limits.sevenDay = limitsFileWindow(windows, "seven_day");
        // Both windows missing, or both dropped for their values, leaves no usable reading.
        if (!limits.fiveHour && !limits.sevenDay) {
            return std::nullopt;
        }
        limits.updatedAt = updatedAt;
        limits.planTier = std::move(planTier);
        return limits;
    } catch (const JsonCodingError&) {
        return std::nullopt;
    }
}

// Writes the same camelCase keys that fromJson reads, and leaves optional members out rather than
// writing them as null.
nlohmann::json SubscriptionLimits::toJson(DateEpoch epoch) const {
    nlohmann::json json = nlohmann::json::object();
    json["provider"] = rawValue(provider);
    json["account"] = account;
    if (fiveHour) {
        json["fiveHour"] = fiveHour->toJson(epoch);
    }
    if (sevenDay) {
        json["sevenDay"] = sevenDay->toJson(epoch);
    }
    json["updatedAt"] = encodeDate(updatedAt, epoch);
    if (planTier) {
        json["planTier"] = *planTier;
    }
    if (displayName) {
        json["displayName"] = *displayName;
    }
    if (recentUsageHistory) {
        nlohmann::json samples = nlohmann::json::array();
        for (const auto& sample : *recentUsageHistory) {
            samples.push_back(sample.toJson(epoch));
        }
        json["recentUsageHistory"] = std::move(samples);
    }
    return json;
}

// Unlike the limits-file readers, this throws JsonCodingError on any bad member, an unknown
// provider included, and never returns a partial record.
SubscriptionLimits SubscriptionLimits::fromJson(const nlohmann::json& json, DateEpoch epoch) {
    SubscriptionLimits limits;
    const auto provider = providerFromRawValue(jsonString(requiredMember(json, "provider")));
    if (!provider) {
        throw JsonCodingError(JsonCodingError::Failure::invalidValue, "unknown provider");
    }
    limits.provider = *provider;
    limits.account = jsonString(requiredMember(json, "account"));
    limits.fiveHour = optionalWindow(json, "fiveHour", epoch);
    limits.sevenDay = optionalWindow(json, "sevenDay", epoch);
    limits.updatedAt = decodeDate(requiredMember(json, "updatedAt"), epoch);
    limits.planTier = optionalString(json, "planTier");
    limits.displayName = optionalString(json, "displayName");
    if (const auto* history = optionalMember(json, "recentUsageHistory")) {
        // One malformed sample rejects the whole record, because RecentUsageSample::fromJson
        // throws out of the loop below.
        if (!history->is_array()) {
            throw JsonCodingError(JsonCodingError::Failure::invalidValue, "recentUsageHistory is not a list");
        }
        std::vector<RecentUsageSample> samples;
        samples.reserve(history->size());
        for (const auto& sample : *history) {
            samples.push_back(RecentUsageSample::fromJson(sample, epoch));
        }
        limits.recentUsageHistory = std::move(samples);
    }
    return limits;
}

bool SubscriptionLimits::operator==(const SubscriptionLimits& other) const {
    return provider == other.provider && account == other.account && fiveHour == other.fiveHour &&
           sevenDay == other.sevenDay && updatedAt == other.updatedAt && planTier == other.planTier &&
           displayName == other.displayName && recentUsageHistory == other.recentUsageHistory;
}

bool subscriptionLimitsOrder(const SubscriptionLimits& a, const SubscriptionLimits& b) {
    // Builds both keys on every call, so each comparison normalizes four texts;
    // sortSubscriptionLimits avoids that cost for whole lists.
    return OrderKey(a) < OrderKey(b);
}

void sortSubscriptionLimits(std::vector<SubscriptionLimits>& limits) {
    // The normalized keys are worked out once per record, not once per comparison.
    std::vector<OrderKey> keys;
    keys.reserve(limits.size());
    for (const auto& record : limits) {
        keys.emplace_back(record);
    }
    // Sorting indices instead of records keeps each key paired with its record's position, and
    // moves each record only once.
    std::vector<std::size_t> order(limits.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // stable_sort keeps records with equal keys, such as one account written in two Unicode
    // spellings, in their input order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });

    std::vector<SubscriptionLimits> sorted;
    sorted.reserve(limits.size());
    for (const auto index : order) {
        sorted.push_back(std::move(limits[index]));
    }
    limits = std::move(sorted);
}

} // namespace brimlow
