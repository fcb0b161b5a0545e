// The settings of the program's own fan rules: which rule set is on, the custom mode's four
// choices, and whether a fan change goes to every GPU. The choices are stored as small numbers
// (list position + 1 in the settings dialog) and stand for degrees or percent.
#pragma once

#include <cstdint>
#include <optional>

namespace orvexa {

namespace settings {
struct OptionsBlock;
}

// The main window's linking option: a fan change goes to every GPU, or only to the GPU it
// concerns.
enum class GpuLinking : std::uint8_t { Off, On };

// The custom mode's four choices: TemplowSet, TempSet, FansSet and FansHighSet.
enum class CustomFanChoice : std::uint8_t { LowTemperature, HighTemperature, LowLevel, HighLevel };

// How many items the settings dialog's list of the choice holds: 50 and 55 °C; 80, 85 and 90 °C;
// 15, 20 and 25 %; 80, 90 and 100 %.
[[nodiscard]] constexpr int ChoiceCount(CustomFanChoice choice) {
    return choice == CustomFanChoice::LowTemperature ? 2 : 3;
}

// The degrees or percent a stored choice stands for. The low temperature knows only its two
// choices and stands for 0 °C otherwise; the others follow their formula for any stored number,
// in a type wide enough for every one the registry can hold.
[[nodiscard]] constexpr std::int64_t EffectiveValue(CustomFanChoice choice, std::int32_t stored) {
    const std::int64_t wide = stored;
    switch (choice) {
        case CustomFanChoice::LowTemperature:
            return stored == 1 ? 50 : stored == 2 ? 55 : 0;
        case CustomFanChoice::HighTemperature:
            return wide * 5 + 75;
        case CustomFanChoice::LowLevel:
            return wide * 5 + 10;
        case CustomFanChoice::HighLevel:
            return wide * 10 + 70;
    }
    return 0;
}

// The list item a stored choice selects; none for a stored number of 0 or less, where the list
// keeps no selection. A number past the list's end (ChoiceCount()) names no item either.
[[nodiscard]] constexpr std::optional<int> ListIndexOf(std::int32_t stored) {
    if (stored <= 0) {
        return std::nullopt;
    }
    return stored - 1;
}
[[nodiscard]] constexpr std::int32_t StoredChoiceOf(int listIndex) {
    return listIndex + 1;
}

// What the custom rule works with, from the four choices. A level outside 0 to 100 % (a stored
// choice no list offers) is held at the nearer end: the fan operations refuse anything else.
struct CustomFanRule {
    std::int64_t lowTemperatureC = 0;
    std::int64_t highTemperatureC = 0;
    int lowLevelPercent = 0;
    int highLevelPercent = 0;
};

// A copy of the settings: the interface thread changes them while the rules run on the reader
// thread, so each round of the rules works from one copy taken at its start.
struct FanRuleSettings {
    bool customMode = false;       // HighSet
    bool silentMode = false;       // HighSet2
    bool performanceMode = false;  // HighSet3
    std::int32_t TemplowSet = 1;
    std::int32_t TempSet = 1;
    std::int32_t FansSet = 1;
    std::int32_t FansHighSet = 1;
    GpuLinking linking = GpuLinking::Off;

    [[nodiscard]] static FanRuleSettings FromOptions(const settings::OptionsBlock& options,
                                                     GpuLinking linking);
    [[nodiscard]] CustomFanRule Custom() const;

    friend bool operator==(const FanRuleSettings&, const FanRuleSettings&) = default;
};

}  // namespace orvexa
