/*
 * Converts a stored hour count to a period and gives each period its title and help text. stored
 * reads the setting and falls back to off for any value that is not one of the cases.
 */
#include "limits/RecentUsagePeriod.h"

#include "platform/SettingsKeys.h"

namespace brimlow {

std::optional<RecentUsagePeriod> RecentUsagePeriod::fromRawValue(long long hours) {
    // Compares through the conversion to Value, so 4 gives fourHours, while 3 or -1 give nothing.
    for (const auto period : allCases) {
        if (period == hours) {
            return RecentUsagePeriod(period);
        }
    }
    return std::nullopt;
}

std::string_view RecentUsagePeriod::title() const {
    switch (value_) {
    case off:
        return "표시 안 함";
    case oneHour:
        return "최근 1시간";
    case twoHours:
        return "최근 2시간";
    case fourHours:
        return "최근 4시간";
    case sixHours:
        return "최근 6시간";
    }
    // A value outside the enumerators, which the switch does not cover, gets off's title.
    return "표시 안 함";
}

std::string_view RecentUsagePeriod::help() {
    return "맥 앱은 실행 중 실제로 받은 한도를 24시간 기록해요. 표시를 꺼도 기록은 계속돼요. 선택한 기간의 "
           "기록이 충분하면 바로 보여 주고, 처음에는 기록을 모아요. 주간 한도가 없으면 5시간 한도를 기준으로 "
           "해요. 한도가 초기화되거나 새 값을 기다릴 때는 숫자 대신 상태를 보여 줘요. 표시한 %는 한도 "
           "전체에서 "
           "소모한 비율이에요.";
}

RecentUsagePeriod RecentUsagePeriod::stored(const SettingsStore& settings) {
    return fromRawValue(settingKeys::recentUsagePeriod.read(settings)).value_or(off);
}

} // namespace brimlow
