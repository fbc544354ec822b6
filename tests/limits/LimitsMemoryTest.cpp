/*
 * Checks LimitsMemory, which keeps one LimitsFile per id. Its remember method stores the first
 * file for an id, keeps the newer of two codex files by updated_at, and merges claude windows with
 * the remembered ones. The tests also check statusText, which turns windows into one status line
 * in remaining or used form, and the round trips through toJson, fromJson, save and load.
 */
#include "limits/LimitsMemory.h"

#include "LimitsPrinters.h"

#include <cmath>
#include <gtest/gtest.h>

namespace brimlow {
namespace {

using Window = LimitsFile::Window;
using Windows = LimitsFile::Windows;

constexpr std::int64_t t0 = 1'700'000'000;

// Every file here belongs to account work, so its id is the provider name followed by -work.
LimitsFile fileOf(const std::string& provider, Windows windows, std::int64_t updatedAt,
                  std::optional<std::string> planTier = std::nullopt) {
    return LimitsFile{1, provider, "work", std::move(windows), updatedAt, std::move(planTier)};
}

TEST(LimitsMemoryTest, FirstFileIsRememberedUnchanged) {
    LimitsMemory memory;
    const auto file = fileOf("claude", {{"five_hour", Window{20, t0 + 3000}}}, t0);
    EXPECT_EQ(memory.remember(file, t0), file);
    EXPECT_EQ(memory.files.at("claude-work"), file);
}

TEST(LimitsMemoryTest, CodexKeepsTheNewestFile) {
    LimitsMemory memory;
    const auto stored = fileOf("codex", {{"five_hour", Window{20, t0 + 3000}}}, t0);
    memory.remember(stored, t0);

    // An older updated_at loses even with a higher percentage, and the remembered file is returned
    // unchanged.
    const auto older = fileOf("codex", {{"five_hour", Window{80, t0 + 3000}}}, t0 - 1);
    EXPECT_EQ(memory.remember(older, t0), stored);
    EXPECT_EQ(memory.files.at("codex-work"), stored);

    // An equal updated_at is new enough: the incoming file, with its plan tier, replaces the
    // stored one.
    const auto sameTime = fileOf("codex", {{"five_hour", Window{5, t0 + 3000}}}, t0, "plus");
    EXPECT_EQ(memory.remember(sameTime, t0), sameTime);
    EXPECT_EQ(memory.files.at("codex-work"), sameTime);
}

TEST(LimitsMemoryTest, ClaudeMergesWindowsAndAlwaysTakesThePlanTier) {
    LimitsMemory memory;
    memory.remember(fileOf("claude", {{"five_hour", Window{40, t0 + 3000}}}, t0, "max"), t0);

    // Lower in the same running window: the remembered percentage and time stay; the plan tier follows.
    const auto lower =
        memory.remember(fileOf("claude", {{"five_hour", Window{30, t0 + 3100}}}, t0 + 60), t0 + 60);
    // The reset comes from the incoming file, t0 + 3100, while updated_at stays t0.
    EXPECT_EQ(lower, fileOf("claude", {{"five_hour", Window{40, t0 + 3100}}}, t0));

    // Higher: taken, with the later of the two times.
    const auto higher =
        memory.remember(fileOf("claude", {{"five_hour", Window{50, t0 + 3100}}}, t0 + 120, "pro"), t0 + 120);
    EXPECT_EQ(higher, fileOf("claude", {{"five_hour", Window{50, t0 + 3100}}}, t0 + 120, "pro"));
    EXPECT_EQ(memory.files.at("claude-work"), higher);
}

TEST(LimitsMemoryTest, StatusText) {
    const double now = t0 + 0.9;
    const Windows running{{"seven_day", Window{55.5, t0 + 90000}}, {"five_hour", Window{20, t0 + 3000}}};
    // The seven_day figure comes first in both texts; 55.5 used shows as 56 used and as 44
    // remaining, so the two figures add to 100.
    EXPECT_EQ(LimitsMemory::statusText(running, UsageDisplay::remaining, now),
              "주간 44% 남음 · 5시간 80% 남음");
    EXPECT_EQ(LimitsMemory::statusText(running, UsageDisplay::used, now), "주간 56% 사용 · 5시간 20% 사용");
    EXPECT_EQ(LimitsMemory::statusText({}, UsageDisplay::remaining, now), "");

    struct Case {
        Windows windows;
        UsageDisplay display;
        const char* text;
    };
    // now is t0 + 0.9, so a reset at t0 or earlier has passed and one at t0 + 1 still runs. A
    // passed five_hour window reads differently beside a running seven_day one than alone.
    // Percentages clamp to 0 and 100, and an unknown window name adds nothing.
    const Case cases[] = {
        {{{"five_hour", Window{10, t0}}, {"seven_day", Window{10, std::nullopt}}},
         UsageDisplay::remaining,
         "주간 90% 남음 · 5시간 새 값 대기"},
        {{{"five_hour", Window{10, t0}}}, UsageDisplay::remaining, "5시간 초기화됨"},
        {{{"seven_day", Window{10, t0 - 5}}}, UsageDisplay::used, "주간 초기화됨"},
        {{{"five_hour", Window{10, t0 + 1}}}, UsageDisplay::remaining, "5시간 90% 남음"},
        {{{"five_hour", Window{25.5, std::nullopt}}}, UsageDisplay::remaining, "5시간 74% 남음"},
        {{{"five_hour", Window{25.5, std::nullopt}}}, UsageDisplay::used, "5시간 26% 사용"},
        {{{"five_hour", Window{140, std::nullopt}}}, UsageDisplay::remaining, "5시간 0% 남음"},
        {{{"five_hour", Window{140, std::nullopt}}}, UsageDisplay::used, "5시간 100% 사용"},
        {{{"five_hour", Window{-20, std::nullopt}}}, UsageDisplay::remaining, "5시간 100% 남음"},
        {{{"other", Window{1, std::nullopt}}}, UsageDisplay::remaining, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LimitsMemory::statusText(c.windows, c.display, now), c.text);
    }
}

TEST(LimitsMemoryTest, JsonIsStrictAndRoundTrips) {
    LimitsMemory memory;
    memory.remember(fileOf("claude", {{"five_hour", Window{40, t0 + 3000}}}, t0, "max"), t0);
    memory.remember(
        LimitsFile{1, "codex", "team", {{"seven_day", Window{2.5, std::nullopt}}}, t0, std::nullopt}, t0);
    const auto json = memory.toJson();
    EXPECT_EQ(json["files"]["claude-work"]["windows"]["five_hour"]["resets_at"], t0 + 3000);
    EXPECT_EQ(LimitsMemory::fromJson(nlohmann::json::parse(json.dump())), memory);

    // An object without files, or a file entry missing its keys, throws JsonCodingError; an empty
    // files object decodes to an empty memory.
    EXPECT_THROW(LimitsMemory::fromJson(nlohmann::json::object()), JsonCodingError);
    EXPECT_THROW(LimitsMemory::fromJson(nlohmann::json::parse(R"({"files":{"claude-a":{"version":1}}})")),
                 JsonCodingError);
    EXPECT_EQ(LimitsMemory::fromJson(nlohmann::json::parse(R"({"files":{}})")), LimitsMemory{});
}

TEST(LimitsMemoryTest, SettingsKeepCompactJsonDataAndIgnoreBrokenData) {
    MemorySettingsStore settings;
    EXPECT_EQ(LimitsMemory::load(settings), LimitsMemory{});

    LimitsMemory memory;
    memory.remember(fileOf("claude", {{"five_hour", Window{40, t0 + 3000}}}, t0), t0);
    memory.save(settings);
    const auto data = settings.dataValue("limitsMemory");
    ASSERT_TRUE(data);
    // The stored data holds no newline, so save writes compact JSON.
    EXPECT_EQ(data->find('\n'), std::string::npos);
    EXPECT_EQ(LimitsMemory::load(settings), memory);

    // Not encodable: the stored value stays.
    LimitsMemory broken;
    // NaN cannot be encoded, so save throws and the value saved earlier still loads.
    broken.remember(fileOf("claude", {{"five_hour", Window{std::nan(""), std::nullopt}}}, t0), t0);
    EXPECT_THROW(broken.save(settings), JsonCodingError);
    EXPECT_EQ(LimitsMemory::load(settings), memory);

    // Undecodable text, an invalid file entry and a missing files key each load as an empty memory
    // instead of throwing.
    for (const char* text : {"not json", R"({"files":{"a":{"version":1}}})", "{}"}) {
        settings.setData("limitsMemory", text);
        EXPECT_EQ(LimitsMemory::load(settings), LimitsMemory{}) << text;
    }
    // The same JSON stored as a string instead of as data also loads as an empty memory.
    settings.setString("limitsMemory", memory.toJson().dump());
    EXPECT_EQ(LimitsMemory::load(settings), LimitsMemory{});
}

} // namespace
} // namespace brimlow
