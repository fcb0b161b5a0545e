/*
 * Copies the options block's three mode flags and four stored choices into one settings value, and
 * turns the choices into the custom rule's degrees and percents.
 */
#include "fan/fan_rule_settings.h"

#include <algorithm>

#include "settings/registry_options.h"

namespace orvexa {
namespace {

// A stored FansHighSet of 4 gives 4*10+70 = 110, held at 100; a stored FansSet of -3 gives -5,
// held at 0.
int AsPercent(std::int64_t level) {
    return static_cast<int>(std::clamp<std::int64_t>(level, 0, 100));
}

}  // namespace

FanRuleSettings FanRuleSettings::FromOptions(const settings::OptionsBlock& options,
                                             GpuLinking linking) {
    FanRuleSettings copy;
    copy.customMode = options.HighSet;
    copy.silentMode = options.HighSet2;
    copy.performanceMode = options.HighSet3;
    copy.TemplowSet = options.TemplowSet;
    copy.TempSet = options.TempSet;
    copy.FansSet = options.FansSet;
    copy.FansHighSet = options.FansHighSet;
    copy.linking = linking;
    return copy;
}

CustomFanRule FanRuleSettings::Custom() const {
    return {EffectiveValue(CustomFanChoice::LowTemperature, TemplowSet),
            EffectiveValue(CustomFanChoice::HighTemperature, TempSet),
            AsPercent(EffectiveValue(CustomFanChoice::LowLevel, FansSet)),
            AsPercent(EffectiveValue(CustomFanChoice::HighLevel, FansHighSet))};
}

}  // namespace orvexa
