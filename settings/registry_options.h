// The program's global options (those that are not per GPU): REG_DWORD values under the local
// machine's key "Software\Orvexa", read once into the options block when the application object
// is made, shown and rewritten by the settings dialog, and read again by a few consumers.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <variant>

#include "platform/registry.h"

namespace orvexa::settings {

// Writing machine-wide keys needs the rights to do so; nothing falls back to the user's own key,
// and a write without them fails silently.
inline constexpr platform::RegistryRoot kOptionsRoot = platform::RegistryRoot::LocalMachine;
inline constexpr std::string_view kOptionsKeyPath = "Software\\Orvexa";

// Never written or read as an option; the password dialog deletes it.
inline constexpr std::string_view kAdminPrivilegeValue = "Admin Privilege";

// Startup choices mirror the run-at-logon entry: 1 "Do not run" to 5 "Apply hardware settings and
// quit"; the same numbers as the run modes.
inline constexpr std::int32_t kStartupChoiceDoNotRun = 1;
inline constexpr std::int32_t kDefaultStartupChoice = 4;

// The options block of the application object. Flags hold 0 or 1 (a stored number counts as on
// when it is not zero); the numbers hold the stored number unchanged. A new block holds every
// option's default.
struct OptionsBlock {
    OptionsBlock();

    std::int32_t startupChoice = kDefaultStartupChoice;
    std::int32_t runMode = 0;  // of this process, from the command line
    bool RestoreUserSettings = false;
    bool AutoUpdate = false;
    bool HdmiAutoSet = false;
    bool FanTempSet = false;
    std::int32_t SamplingPeriod = 0;
    std::int32_t IphonePassWord = 0;
    bool OSDClockShow = false;
    bool OSDTempShow = false;
    bool OSDFramerateShow = false;
    bool OSDFanSpeedShow = false;
    bool HighSet = false;   // custom mode of the software fan control
    bool HighSet2 = false;  // silent mode
    bool HighSet3 = false;  // performance mode
    // The custom mode's four choices, each beside the degrees or percent the settings dialog
    // computed from it when it last saved. The fan rules work from the choices alone.
    std::int32_t TemplowSet = 0;
    std::int32_t templowDegrees = 0;
    std::int32_t FansSet = 0;
    std::int32_t fansLowPercent = 0;
    std::int32_t TempSet = 0;
    std::int32_t tempHighDegrees = 0;
    std::int32_t FansHighSet = 0;
    std::int32_t fansHighPercent = 0;
    bool FanSpeedTest = false;
    bool TemperatureAlarmSet = false;
    std::int32_t TemperatureAlarmValue = 0;
};

using FlagField = bool OptionsBlock::*;
using NumberField = std::int32_t OptionsBlock::*;

// Whether construction writes the default of a value it cannot read.
enum class SeedWhenMissing { No, Yes };

struct OptionDefinition {
    std::string_view name;  // the registry value name
    std::variant<FlagField, NumberField> field;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t defaultValue;
    SeedWhenMissing seed;
    std::string_view meaning;

    [[nodiscard]] bool IsFlag() const { return std::holds_alternative<FlagField>(field); }
    // Whether a stored number is a value of this option: any number for a flag (only zero or not
    // matters), the range for the others.
    [[nodiscard]] bool Accepts(std::int32_t stored) const {
        return IsFlag() || (stored >= minimum && stored <= maximum);
    }
};

inline constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Every option, with its range, default and meaning.
inline constexpr std::array<OptionDefinition, 20> kOptionTable{{
    {"RestoreUserSettings", &OptionsBlock::RestoreUserSettings, 0, 1, 1, SeedWhenMissing::No,
     "Save hardware settings on exit (restored at start, written when hiding or quitting)"},
    {"AutoUpdate", &OptionsBlock::AutoUpdate, 0, 1, 1, SeedWhenMissing::No,
     "automatic update option; only stored and shown"},
    {"HdmiAutoSet", &OptionsBlock::HdmiAutoSet, 0, 1, 1, SeedWhenMissing::No,
     "Set as system default audio device automatically; only stored and shown"},
    {"FanTempSet", &OptionsBlock::FanTempSet, 0, 1, 0, SeedWhenMissing::No,
     "Fan and temperature associated; only stored and shown"},
    {"SamplingPeriod", &OptionsBlock::SamplingPeriod, 0, 10, 1, SeedWhenMissing::Yes,
     "curve drawing: 0 off, N samples every N seconds"},
    {"OSDClockShow", &OptionsBlock::OSDClockShow, 0, 1, 0, SeedWhenMissing::No,
     "on-screen display shows clocks"},
    {"OSDTempShow", &OptionsBlock::OSDTempShow, 0, 1, 1, SeedWhenMissing::No,
     "on-screen display shows temperatures"},
    {"OSDFramerateShow", &OptionsBlock::OSDFramerateShow, 0, 1, 0, SeedWhenMissing::No,
     "on-screen display shows the frame rate"},
    {"OSDFanSpeedShow", &OptionsBlock::OSDFanSpeedShow, 0, 1, 1, SeedWhenMissing::No,
     "on-screen display shows fan speeds"},
    {"HighSet", &OptionsBlock::HighSet, 0, 1, 0, SeedWhenMissing::No,
     "Custom mode of the software fan control"},
    {"HighSet2", &OptionsBlock::HighSet2, 0, 1, 0, SeedWhenMissing::No,
     "Silent mode of the software fan control"},
    {"HighSet3", &OptionsBlock::HighSet3, 0, 1, 0, SeedWhenMissing::No,
     "Performance mode of the software fan control"},
    {"TemplowSet", &OptionsBlock::TemplowSet, 1, 2, 1, SeedWhenMissing::Yes,
     "custom mode low temperature: 1 = 50 C, 2 = 55 C"},
    {"FansSet", &OptionsBlock::FansSet, 1, 3, 1, SeedWhenMissing::Yes,
     "custom mode low fan level: (value + 2) x 5 percent"},
    {"TempSet", &OptionsBlock::TempSet, 1, 3, 1, SeedWhenMissing::Yes,
     "custom mode high temperature: (value + 15) x 5 C"},
    {"FansHighSet", &OptionsBlock::FansHighSet, 1, 3, 1, SeedWhenMissing::Yes,
     "custom mode high fan level: (value + 7) x 10 percent"},
    {"FanSpeedTest", &OptionsBlock::FanSpeedTest, 0, 1, 0, SeedWhenMissing::No,
     "stored and read back; nothing depends on it"},
    {"TemperatureAlarmSet", &OptionsBlock::TemperatureAlarmSet, 0, 1, 0, SeedWhenMissing::Yes,
     "temperature alarm on"},
    {"TemperatureAlarmValue", &OptionsBlock::TemperatureAlarmValue, 0, 4, 0, SeedWhenMissing::Yes,
     "alarm threshold 95 + value C"},
    {"IphonePassWord", &OptionsBlock::IphonePassWord, kInt32Min, kInt32Max, 604817,
     SeedWhenMissing::Yes, "phone remote-control password, compared as its decimal text"},
}};

// The option of that exact name; null for any other name.
[[nodiscard]] constexpr const OptionDefinition* FindOption(std::string_view name) {
    for (const OptionDefinition& option : kOptionTable) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// The option's field as a stored number (a flag as 0 or 1).
[[nodiscard]] std::int32_t OptionValue(const OptionsBlock& options, const OptionDefinition& option);
// The value a use of the option works with: the field when it is within the option's range,
// otherwise the option's default (a stored SamplingPeriod of 50 draws every second).
[[nodiscard]] std::int32_t OptionInForce(const OptionsBlock& options,
                                         const OptionDefinition& option);
// Sets the field from a stored number (a flag to whether it is not zero).
void SetOptionValue(OptionsBlock& options, const OptionDefinition& option, std::int32_t stored);

// Reads the value as a 32-bit number. True only when the key exists and the value is a REG_DWORD
// of four bytes; `destination` keeps its content otherwise.
bool ReadOption(platform::Registry& registry, std::string_view name, std::int32_t& destination);
// Writes a REG_DWORD of four bytes, creating the key when it is missing. False when the key cannot
// be opened or created or the value cannot be set.
bool WriteOption(platform::Registry& registry, std::string_view name, std::int32_t value);
// False when the key or the value is missing or the change cannot be saved.
bool DeleteOption(platform::Registry& registry, std::string_view name);

// Reads an option into its field, the stored number unchanged even when it is outside the
// option's range. A value that cannot be read counts as missing and the field keeps what it holds.
bool ReadOptionInto(platform::Registry& registry, const OptionDefinition& option,
                    OptionsBlock& options);
// Writes the field's value and leaves the field as it is whether or not the write succeeds.
bool WriteOptionFrom(platform::Registry& registry, const OptionDefinition& option,
                     const OptionsBlock& options);

// What the application object does when it is made: reads every option but HdmiAutoSet, in its
// order, and writes the default of each missing seeded option (creating the key on the way).
void ReadOptionsAtConstruction(platform::Registry& registry, OptionsBlock& options);

// What the settings dialog reads again when it opens; it takes the others from memory.
void ReadOptionsForSettingsDialog(platform::Registry& registry, OptionsBlock& options);

}  // namespace orvexa::settings
