/*
 * Moves the global options between the registry key and the options block. Each option reaches its
 * field through a member pointer in kOptionTable, so OptionValue and SetOptionValue convert
 * between a field and its stored 32-bit number. The read and write helpers open the key again on
 * each call. Construction reads in one fixed order and seeds missing values, and the settings
 * dialog rereads a shorter list. Uses go through OptionInForce, which falls back to the default
 * for a number outside the range.
 */
#include "settings/registry_options.h"

#include <algorithm>
#include <memory>

namespace orvexa::settings {
namespace {

// The application object reads the options in this order; HdmiAutoSet is read first by the
// settings dialog, so its default holds until then.
constexpr std::array<std::string_view, 19> kConstructionReadOrder{
    "IphonePassWord",
    "TemperatureAlarmValue",
    "TemperatureAlarmSet",
    "OSDClockShow",
    "OSDTempShow",
    "OSDFramerateShow",
    "OSDFanSpeedShow",
    "FanTempSet",
    "RestoreUserSettings",
    "AutoUpdate",
    "SamplingPeriod",
    "HighSet",
    "HighSet2",
    "HighSet3",
    "FanSpeedTest",
    "FansSet",
    "FansHighSet",
    "TempSet",
    "TemplowSet",
};

constexpr std::array<std::string_view, 7> kSettingsDialogReadOrder{
    "RestoreUserSettings", "AutoUpdate",          "HdmiAutoSet",           "FanTempSet",
    "SamplingPeriod",      "TemperatureAlarmSet", "TemperatureAlarmValue",
};

template <std::size_t N>
constexpr bool AllAreOptions(const std::array<std::string_view, N>& names) {
    return std::all_of(names.begin(), names.end(), [](std::string_view name) {
        return std::any_of(kOptionTable.begin(), kOptionTable.end(),
                           [name](const OptionDefinition& option) { return option.name == name; });
    });
}
// These are checked at compile time, so a name in either order list that is not in the table fails
// the build and never reaches the dereference in OptionNamed.
static_assert(AllAreOptions(kConstructionReadOrder));
static_assert(AllAreOptions(kSettingsDialogReadOrder));

// Called only with names from the two order lists, which the static_asserts prove are in the
// table.
const OptionDefinition& OptionNamed(std::string_view name) {
    return *FindOption(name);
}

}  // namespace

// Every table field is overwritten here. startupChoice, runMode and the four degrees and percent
// fields are not in the table, so they keep their initializers.
OptionsBlock::OptionsBlock() {
    for (const OptionDefinition& option : kOptionTable) {
        SetOptionValue(*this, option, option.defaultValue);
    }
}

std::int32_t OptionValue(const OptionsBlock& options, const OptionDefinition& option) {
    // A flag always reads back as exactly 0 or 1, whatever number was stored for it.
    if (const auto* flag = std::get_if<FlagField>(&option.field)) {
        return options.*(*flag) ? 1 : 0;
    }
    return options.*std::get<NumberField>(option.field);
}

void SetOptionValue(OptionsBlock& options, const OptionDefinition& option, std::int32_t stored) {
    if (const auto* flag = std::get_if<FlagField>(&option.field)) {
        // Any non-zero number turns a flag on, so a stored 7 reads back as 1 and is written back
        // as 1.
        options.*(*flag) = stored != 0;
        return;
    }
    options.*std::get<NumberField>(option.field) = stored;
}

bool ReadOption(platform::Registry& registry, std::string_view name, std::int32_t& destination) {
    const std::unique_ptr<platform::RegistryKey> key =
        registry.OpenKey(kOptionsRoot, kOptionsKeyPath);
    if (!key) {
        return false;
    }
    const std::optional<std::uint32_t> stored = platform::QueryDword(*key, name);
    if (!stored) {
        return false;
    }
    // Converts the unsigned DWORD to a signed number, so a stored 0xFFFFFFFF becomes -1.
    destination = static_cast<std::int32_t>(*stored);
    return true;
}

bool WriteOption(platform::Registry& registry, std::string_view name, std::int32_t value) {
    // The key is created only when opening it fails, so the first write on a machine without the
    // key makes the key.
    std::unique_ptr<platform::RegistryKey> key = registry.OpenKey(kOptionsRoot, kOptionsKeyPath);
    if (!key) {
        key = registry.CreateKey(kOptionsRoot, kOptionsKeyPath);
    }
    if (!key) {
        return false;
    }
    return platform::SetDword(*key, name, static_cast<std::uint32_t>(value)) ==
           platform::RegistryStatus::Ok;
}

bool DeleteOption(platform::Registry& registry, std::string_view name) {
    const std::unique_ptr<platform::RegistryKey> key =
        registry.OpenKey(kOptionsRoot, kOptionsKeyPath);
    return key && key->DeleteValue(name) == platform::RegistryStatus::Ok;
}

bool ReadOptionInto(platform::Registry& registry, const OptionDefinition& option,
                    OptionsBlock& options) {
    std::int32_t stored = 0;
    if (!ReadOption(registry, option.name, stored)) {
        return false;
    }
    // Kept as stored even outside the option's range: the user's number stays in the registry
    // (construction seeds only missing values) and each use takes OptionInForce instead.
    SetOptionValue(options, option, stored);
    return true;
}

std::int32_t OptionInForce(const OptionsBlock& options, const OptionDefinition& option) {
    const std::int32_t stored = OptionValue(options, option);
    // Example: a SamplingPeriod stored as 50 is outside 0 to 10, so uses get the default of 1. A
    // flag is never replaced, because Accepts takes any number for it.
    return option.Accepts(stored) ? stored : option.defaultValue;
}

bool WriteOptionFrom(platform::Registry& registry, const OptionDefinition& option,
                     const OptionsBlock& options) {
    return WriteOption(registry, option.name, OptionValue(options, option));
}

void ReadOptionsAtConstruction(platform::Registry& registry, OptionsBlock& options) {
    for (const std::string_view name : kConstructionReadOrder) {
        const OptionDefinition& option = OptionNamed(name);
        // Only a failed read leads to a seed, so a value outside the range stays as the user wrote
        // it. A failed seed write is ignored.
        if (!ReadOptionInto(registry, option, options) && option.seed == SeedWhenMissing::Yes) {
            (void)WriteOption(registry, option.name, option.defaultValue);
        }
    }
}

void ReadOptionsForSettingsDialog(platform::Registry& registry, OptionsBlock& options) {
    // Failures are ignored, so a missing value leaves the field as construction or the last save
    // set it.
    for (const std::string_view name : kSettingsDialogReadOrder) {
        (void)ReadOptionInto(registry, OptionNamed(name), options);
    }
}

}  // namespace orvexa::settings
