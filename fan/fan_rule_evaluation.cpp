#include "fan/fan_rule_evaluation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace orvexa {
namespace {

constexpr int kFullLevel = 100;
// Above this both tables ask for full level, so a fan already there stays without waiting.
constexpr int kHotC = 85;

// A table rule: up to each row's temperature, its request; above the last row, full level.
struct TableRow {
    int upToC;
    FanRequest request;
};

constexpr std::array<TableRow, 5> kSilentRows{{
    {55, FanRequest::Manual(20)},
    {65, FanRequest::Manual(25)},
    {75, FanRequest::Manual(30)},
    {80, FanRequest::Manual(35)},
    {kHotC, FanRequest::Manual(40)},
}};

constexpr std::array<TableRow, 4> kPerformanceRows{{
    {40, FanRequest::Automatic()},
    {60, FanRequest::Manual(50)},
    {75, FanRequest::Manual(60)},
    {kHotC, FanRequest::Manual(70)},
}};

struct TableRule {
    std::span<const TableRow> rows;
    int holdTicks;
};

constexpr TableRule kSilentRule{kSilentRows, kSilentHoldTicks};
constexpr TableRule kPerformanceRule{kPerformanceRows, kPerformanceHoldTicks};

// No interpolation: a failed reading (-1) falls into the first row.
FanRequest LookUp(const TableRule& rule, int temperatureC) {
    for (const TableRow& row : rule.rows) {
        if (temperatureC <= row.upToC) {
            return row.request;
        }
    }
    return FanRequest::Manual(kFullLevel);
}

// At full level the table waits `holdTicks` ticks before it may lower the fan, and above 85 °C it
// does not start waiting at all.
FanRequest ApplyTable(const TableRule& rule, const FanRuleInput& gpu, int& counter) {
    if (gpu.fanPercent == kFullLevel) {
        if (gpu.temperatureC > kHotC) {
            counter = 0;
            return FanRequest::NoChange();
        }
        if (counter < rule.holdTicks) {
            ++counter;
            return FanRequest::NoChange();
        }
        counter = 0;
    }
    return LookUp(rule, gpu.temperatureC);
}

// Between the two thresholds the driver drives the fan; at or below the low one the fan never
// runs below the card's own minimum.
FanRequest CustomRule(const CustomFanRule& custom, const FanRuleInput& gpu) {
    const std::int64_t t = gpu.temperatureC;
    if (t >= custom.highTemperatureC) {
        return FanRequest::Manual(custom.highLevelPercent);
    }
    if (t > custom.lowTemperatureC) {
        return FanRequest::Automatic();
    }
    return FanRequest::Manual(std::max(custom.lowLevelPercent, gpu.fanMinimumPercent));
}

}  // namespace

FanRequest EvaluateFanRule(const FanRuleSettings& settings, const FanRuleInput& gpu,
                           HoldCounters& counters) {
    if (!gpu.supportedCard) {
        return settings.customMode ? CustomRule(settings.Custom(), gpu) : FanRequest::NoChange();
    }
    if (gpu.manualOverride == FanOverride::On) {
        return FanRequest::NoChange();
    }
    if (settings.silentMode) {
        return ApplyTable(kSilentRule, gpu, counters.silent);
    }
    if (settings.performanceMode) {
        return ApplyTable(kPerformanceRule, gpu, counters.performance);
    }
    if (settings.customMode) {
        return CustomRule(settings.Custom(), gpu);
    }
    return FanRequest::NoChange();
}

}  // namespace orvexa
