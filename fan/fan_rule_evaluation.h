// The fan rules as a pure decision: from one GPU's settings, flags and readings of this tick to
// "leave the fan", "hand it to the driver" or "this level". The hold counters are the only state.
#pragma once

#include <cstdint>

#include "fan/fan_rule_settings.h"

namespace orvexa {

enum class FanMove : std::uint8_t { None, Automatic, Manual };

struct FanRequest {
    FanMove move = FanMove::None;
    int levelPercent = 0;  // for a manual level only

    [[nodiscard]] static constexpr FanRequest NoChange() { return {}; }
    [[nodiscard]] static constexpr FanRequest Automatic() { return {FanMove::Automatic, 0}; }
    [[nodiscard]] static constexpr FanRequest Manual(int percent) {
        return {FanMove::Manual, percent};
    }
    friend bool operator==(const FanRequest&, const FanRequest&) = default;
};

// The main window's manual-fan toggle for a GPU: on while the user drives that fan.
enum class FanOverride : std::uint8_t { Off, On };

// One GPU as the rules see it on one tick.
struct FanRuleInput {
    bool supportedCard = false;
    FanOverride manualOverride = FanOverride::Off;
    int fanMinimumPercent = 0;
    int temperatureC = -1;  // -1 when the reading failed
    int fanPercent = -1;
};

// How many ticks a fan at full level has been held there while its table asked for less. A fan
// at 100 % stays there for a while before a table rule lowers it, so that a card that has just
// been hot is not slowed at once by a short dip.
struct HoldCounters {
    int silent = 0;
    int performance = 0;
    friend bool operator==(const HoldCounters&, const HoldCounters&) = default;
};

inline constexpr int kSilentHoldTicks = 30;
inline constexpr int kPerformanceHoldTicks = 10;

// The rule for one GPU on one tick. A supported card whose fan the user drives gets no rule; it
// gets silent, performance or custom, the first that is on. Any other card gets the custom rule
// whatever its toggle. `counters` are that GPU's own.
[[nodiscard]] FanRequest EvaluateFanRule(const FanRuleSettings& settings, const FanRuleInput& gpu,
                                         HoldCounters& counters);

}  // namespace orvexa
