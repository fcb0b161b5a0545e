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
                           [name](const OptionSpec& spec) { return spec.name == name; });
    });
}
static_assert(AllAreOptions(kConstructionReadOrder));
static_assert(AllAreOptions(kSettingsDialogReadOrder));

const OptionSpec& OptionNamed(std::string_view name) {
    return *FindOption(name);
}

}  // namespace

OptionsBlock::OptionsBlock() {
    for (const OptionSpec& spec : kOptionTable) {
        SetOptionValue(*this, spec, spec.defaultValue);
    }
}

std::int32_t OptionValue(const OptionsBlock& options, const OptionSpec& spec) {
    if (const auto* flag = std::get_if<FlagField>(&spec.field)) {
        return options.*(*flag) ? 1 : 0;
    }
    return options.*std::get<NumberField>(spec.field);
}

void SetOptionValue(OptionsBlock& options, const OptionSpec& spec, std::int32_t stored) {
    if (const auto* flag = std::get_if<FlagField>(&spec.field)) {
        options.*(*flag) = stored != 0;
        return;
    }
    options.*std::get<NumberField>(spec.field) = stored;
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
    destination = static_cast<std::int32_t>(*stored);
    return true;
}

bool WriteOption(platform::Registry& registry, std::string_view name, std::int32_t value) {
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

bool ReadOptionInto(platform::Registry& registry, const OptionSpec& spec, OptionsBlock& options) {
    std::int32_t stored = 0;
    if (!ReadOption(registry, spec.name, stored) || !spec.Accepts(stored)) {
        return false;
    }
    SetOptionValue(options, spec, stored);
    return true;
}

bool WriteOptionFrom(platform::Registry& registry, const OptionSpec& spec,
                     const OptionsBlock& options) {
    return WriteOption(registry, spec.name, OptionValue(options, spec));
}

void ReadOptionsAtConstruction(platform::Registry& registry, OptionsBlock& options) {
    for (const std::string_view name : kConstructionReadOrder) {
        const OptionSpec& spec = OptionNamed(name);
        if (!ReadOptionInto(registry, spec, options) && spec.seed == SeedWhenMissing::Yes) {
            (void)WriteOption(registry, spec.name, spec.defaultValue);
        }
    }
}

void ReadOptionsForSettingsDialog(platform::Registry& registry, OptionsBlock& options) {
    for (const std::string_view name : kSettingsDialogReadOrder) {
        (void)ReadOptionInto(registry, OptionNamed(name), options);
    }
}

}  // namespace orvexa::settings
