/*
 * Reads one SensorRound per GPU and converts it to JSON with unit conversions (kHz to MHz, µV or V
 * to mV, thousandths of a percent to percent). ListSensors then adds index, name, fan control kind
 * and the board power read separately from the power topology. Every failed reading becomes null
 * rather than a missing key. The text form walks the same JSON through JSON pointers, so text and
 * JSON agree. ListSensors also raises staleHandles when any GPU's clock reading reports an invalid
 * or non-physical handle.
 */
#include "app/cli/sensor_listing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <sstream>

#include "app/cli/gpu_listing.h"
#include "gpu/driver_struct.h"

namespace orvexa::cli {
namespace {

using nlohmann::json;

// Bit 0 of a "present" field marks an entry as filled; clock domains and utilisation domains both
// test it.
constexpr std::uint32_t kPresentBit = 0x1;
constexpr std::uint32_t kPowerPolicy = 0;  // the program's power target is policy 0
// Driver percentages arrive multiplied by 1000, so 85000 is 85.0 %.
constexpr double kPercentX1000 = 1000.0;

// A reading that is not Ok becomes null; otherwise the converted value is stored.
template <typename T, typename Convert>
json ValueOr(const SensorValue<T>& reading, Convert&& convert) {
    return reading.Ok() ? json(convert(reading.value)) : json(nullptr);
}

template <typename T>
json ValueOr(const SensorValue<T>& reading) {
    return ValueOr(reading, [](const T& v) { return v; });
}

// Integer division truncates, so 1215500 kHz becomes 1215 MHz.
std::uint32_t Mhz(std::uint32_t khz) {
    return khz / 1000;
}

// Microvolts are truncated: 1062500 µV becomes 1062 mV.
json Millivolts(const SensorValue<std::uint32_t>& microvolts) {
    return ValueOr(microvolts, [](std::uint32_t uv) { return uv / 1000; });
}

// Volts are rounded instead: 1.0625 V gives lround(1062.5), which is 1063 mV.
json Millivolts(const SensorValue<float>& volts) {
    return ValueOr(volts, [](float v) { return static_cast<int>(std::lround(v * 1000.0)); });
}

json CurrentClocksJson(const SensorValue<CurrentClocks>& clocks) {
    if (!clocks.Ok()) {
        // A failed read still emits every key, because FormatOne looks rows up with at(), which
        // throws on a missing key.
        return {{"performanceLevel", nullptr},
                {"performanceLevelName", nullptr},
                {"graphicsMhz", nullptr},
                {"memoryMhz", nullptr},
                {"processorMhz", nullptr}};
    }
    const CurrentClocks& c = clocks.value;
    // Level 0 counts as no level, so both level fields are null while the clocks are still
    // reported.
    return {{"performanceLevel", c.level != 0 ? json(c.level) : json(nullptr)},
            {"performanceLevelName",
             c.level != 0 ? json(PerformanceLevelName(c.level)) : json(nullptr)},
            {"graphicsMhz", Mhz(c.graphicsKhz)},
            {"memoryMhz", Mhz(c.memoryKhz)},
            {"processorMhz", Mhz(c.processorKhz)}};
}

json ClockDomainMhz(const SensorValue<AllClockFrequencies>& clocks, std::uint32_t domain) {
    // The domain index is used directly into the domains array. An absent domain gives null, just
    // as a failed read does.
    if (!clocks.Ok() || (clocks.value.domains[domain].present & kPresentBit) == 0) {
        return nullptr;
    }
    return Mhz(clocks.value.domains[domain].frequencyKhz);
}

json AllClocksJson(const SensorValue<AllClockFrequencies>& clocks) {
    return {{"graphicsMhz", ClockDomainMhz(clocks, kClockDomainGraphics)},
            {"memoryMhz", ClockDomainMhz(clocks, kClockDomainMemory)},
            {"processorMhz", ClockDomainMhz(clocks, kClockDomainProcessor)}};
}

// A speed reading lands in the field of the unit it came in.
json InUnit(const SensorValue<int>& reading, FanUnit actual, FanUnit wanted) {
    // A level reported in Percent fills levelPercent and leaves targetRpm null, and the reverse
    // for Rpm. A fan speed given in percent is dropped from "rpm".
    return actual == wanted ? ValueOr(reading) : json(nullptr);
}

json FanJson(const SensorRound& round) {
    const bool rpmLevels = round.fanLevelUnit == FanUnit::Rpm;  // the slot-0 controller
    return {
        {"mode", ValueOr(round.fanMode,
                         [](FanMode m) { return m == FanMode::Manual ? "manual" : "automatic"; })},
        {"levelPercent", InUnit(round.fanLevel, round.fanLevelUnit, FanUnit::Percent)},
        {"targetRpm", InUnit(round.fanLevel, round.fanLevelUnit, FanUnit::Rpm)},
        {"rpm", InUnit(round.fanSpeed, round.fanSpeedUnit, FanUnit::Rpm)},
        {"tachometerRpm", ValueOr(round.tachometerRpm)},
        {"levelRange", ValueOr(round.fanLevelRange, [&](const FanLevelRange& r) {
             // The range keys take the level unit as a suffix. FormatFanExtras recovers the unit
             // by checking for "minimumRpm".
             const std::string unit = rpmLevels ? "Rpm" : "Percent";
             return json{{"minimum" + unit, r.minimum}, {"maximum" + unit, r.maximum}};
         })}};
}

json FanCoolersJson(const SensorRound& round) {
    // Cooler details appear only when the result is Read; every other outcome gives null, which
    // FormatFanExtras skips.
    if (round.fanCoolersResult != FanCoolersResult::Read) {
        return nullptr;
    }
    json coolers = json::array();
    for (std::uint32_t i = 0; i < round.fanCoolers.count; ++i) {
        const FanCoolerStatus& cooler = round.fanCoolers.coolers[i];
        coolers.push_back({{"cooler", FanCoolerName(cooler.coolerId)},
                           {"speedRpm", cooler.rpmCurr},
                           {"levelMinimumPercent", cooler.levelMin},
                           {"levelMaximumPercent", cooler.levelMax},
                           {"levelTargetPercent", cooler.levelTarget}});
    }
    return coolers;
}

json CoolerSettingsJson(const SensorValue<CoolerSettings>& settings) {
    if (!settings.Ok()) {
        return nullptr;
    }
    json coolers = json::array();
    for (std::uint32_t i = 0; i < settings.value.count; ++i) {
        const CoolerEntry& cooler = settings.value.coolers[i];
        // Values are copied as the driver reports them, and only "active" is turned into a
        // boolean.
        coolers.push_back({{"controlType", cooler.controlType},
                           {"policy", cooler.currentPolicy},
                           {"levelPercent", cooler.currentLevel},
                           {"minimumPercent", cooler.currentMinLevel},
                           {"maximumPercent", cooler.currentMaxLevel},
                           {"active", cooler.active != 0}});
    }
    return coolers;
}

json UtilisationPercent(const SensorValue<DynamicPstatesInfo>& utilisation, std::size_t domain) {
    if (!utilisation.Ok()) {
        return nullptr;
    }
    const Utilisation& entry = utilisation.value.domains[domain];
    // An entry needs its present bit and a value of at most 100, so a reading of 255 becomes null.
    const bool valid = (entry.present & kPresentBit) != 0 && entry.percent <= 100;
    return valid ? json(entry.percent) : json(nullptr);
}

json LoadJson(const SensorValue<DynamicPstatesInfo>& utilisation) {
    // Array position is the domain index, so index 0 is graphics and index 3 is bus.
    static constexpr std::array<const char*, 4> kDomains{"graphicsPercent", "frameBufferPercent",
                                                         "videoPercent", "busPercent"};
    json load;
    for (std::size_t d = 0; d < kDomains.size(); ++d) {
        load[kDomains[d]] = UtilisationPercent(utilisation, d);
    }
    return load;
}

json PowerTargetPercent(const SensorValue<PowerPoliciesStatus>& power) {
    if (!power.Ok()) {
        return nullptr;
    }
    // Only policy 0 is reported; for it, 105000 becomes 105.0. A status without that policy gives
    // null.
    for (std::uint32_t i = 0; i < power.value.count; ++i) {
        if (power.value.entries[i].policyId == kPowerPolicy) {
            return power.value.entries[i].currentPercentX1000 / kPercentX1000;
        }
    }
    return nullptr;
}

json VoltagesJson(const SensorRound& round) {
    // Rail and domain readings come in µV and are truncated; board and rails A and B come in volts
    // and are rounded.
    return {{"coreRailMv", Millivolts(round.coreRailUv)},
            {"coreDomainMv", Millivolts(round.coreDomainUv)},
            {"boardMv", Millivolts(round.boardVolts)},
            {"railAMv", Millivolts(round.railAVolts)},
            {"railBMv", Millivolts(round.railBVolts)}};
}

// The text form: one row per reading, from the JSON so both forms say the same.
struct TextRow {
    const char* label;
    const char* pointer;
    const char* unit;
};
// Every pointer must name a key DescribeSensorRound always sets, since at() throws when one is
// missing. boardPowerPercent qualifies because it starts as null there.
constexpr std::array<TextRow, 24> kTextRows{{
    {"performance level", "/clocks/performanceLevelName", ""},
    {"graphics clock", "/clocks/graphicsMhz", " MHz"},
    {"memory clock", "/clocks/memoryMhz", " MHz"},
    {"processor clock", "/clocks/processorMhz", " MHz"},
    {"driver graphics clock", "/currentClocks/graphicsMhz", " MHz"},
    {"driver memory clock", "/currentClocks/memoryMhz", " MHz"},
    {"driver processor clock", "/currentClocks/processorMhz", " MHz"},
    {"temperature", "/temperatureC", " °C"},
    {"fan mode", "/fan/mode", ""},
    {"fan level", "/fan/levelPercent", " %"},
    {"fan target", "/fan/targetRpm", " rpm"},
    {"fan speed", "/fan/rpm", " rpm"},
    {"fan tachometer", "/fan/tachometerRpm", " rpm"},
    {"core voltage (rail)", "/voltages/coreRailMv", " mV"},
    {"core voltage (domain)", "/voltages/coreDomainMv", " mV"},
    {"board voltage", "/voltages/boardMv", " mV"},
    {"rail A", "/voltages/railAMv", " mV"},
    {"rail B", "/voltages/railBMv", " mV"},
    {"graphics load", "/load/graphicsPercent", " %"},
    {"frame buffer load", "/load/frameBufferPercent", " %"},
    {"video engine load", "/load/videoPercent", " %"},
    {"bus load", "/load/busPercent", " %"},
    {"power target", "/powerTargetPercent", " %"},
    {"board power", "/boardPowerPercent", " % of rated"},
}};

// The board's draw in percent of its rated power, where the card measures it: the driver's
// total-GPU-power channel of the power topology.
json BoardPowerPercent(GpuTable& table, GpuIndex gpu) {
    constexpr std::uint32_t kTotalGpuPowerChannel = 0;
    // A channel reading above this bound is skipped as not plausible, leaving the result null when
    // no other total channel qualifies.
    constexpr std::uint32_t kMostPlausibleX1000 = 1000 * 1000;  // ten times the rated power
    // Record is used only after Contains confirms the index.
    if (!table.Contains(gpu)) {
        return nullptr;
    }
    // The struct is zeroed and carries its version before the driver fills it.
    auto power = ZeroedDriverStruct<PowerTopologyStatus>(kPowerTopologyStatusVersion);
    if (table.Api().GetPowerTopologyStatus(table.Record(gpu).handle, &power) != status::kOk) {
        return nullptr;
    }
    // The driver's count is clamped to the array's capacity, so the loop stays inside channels.
    const std::uint32_t channels = std::min<std::uint32_t>(power.count, std::size(power.channels));
    for (std::uint32_t i = 0; i < channels; ++i) {
        const PowerTopologyChannel& channel = power.channels[i];
        if (channel.channelId == kTotalGpuPowerChannel &&
            channel.powerPercentX1000 <= kMostPlausibleX1000) {
            // Tenths of a percent: the finer digits are below what the channel measures.
            return std::round(channel.powerPercentX1000 / (kPercentX1000 / 10.0)) / 10.0;
        }
    }
    return nullptr;
}

std::string TextValue(const json& value, const char* unit) {
    if (value.is_null()) {
        return "n/a";
    }
    // Strings print without JSON quotes; numbers go through dump.
    return (value.is_string() ? value.get<std::string>() : value.dump()) + unit;
}

void FormatFanExtras(std::ostringstream& out, const json& gpu) {
    const json& range = gpu["fan"]["levelRange"];
    if (!range.is_null()) {
        const bool rpm = range.contains("minimumRpm");
        out << "  fan level range          " << range[rpm ? "minimumRpm" : "minimumPercent"].dump()
            << " .. " << range[rpm ? "maximumRpm" : "maximumPercent"].dump()
            << (rpm ? " rpm" : " %") << '\n';
    }
    const json& coolers = gpu["fanCoolers"];
    // A null coolers value iterates an empty array, so no cooler lines are printed.
    for (const auto& cooler : coolers.is_array() ? coolers : json::array()) {
        out << "  " << cooler["cooler"].get<std::string>() << "                 "
            << cooler["speedRpm"].dump() << " rpm, level " << cooler["levelTargetPercent"].dump()
            << " % (" << cooler["levelMinimumPercent"].dump() << " .. "
            << cooler["levelMaximumPercent"].dump() << " %)\n";
    }
}

void FormatOne(std::ostringstream& out, const json& gpu) {
    out << "GPU " << gpu["index"].dump() << ": " << TextValue(gpu["name"], "") << '\n';
    for (const TextRow& row : kTextRows) {
        std::string label = row.label;
        label.resize(24, ' ');
        out << "  " << label << ' ' << TextValue(gpu.at(json::json_pointer(row.pointer)), row.unit)
            << '\n';
    }
    const json& pstate = gpu["performanceState"];
    // The state prints with a "P" prefix, so 0 becomes "P0".
    out << "  performance state        " << (pstate.is_null() ? "n/a" : "P" + pstate.dump())
        << '\n';
    FormatFanExtras(out, gpu);
}

}  // namespace

// boardPowerPercent is only a placeholder here; ListSensors replaces it and adds index, name and
// fanControl.
json DescribeSensorRound(const SensorRound& round) {
    return {{"clocks", CurrentClocksJson(round.clocks)},
            {"currentClocks", AllClocksJson(round.allClocks)},
            {"temperatureC", ValueOr(round.temperatureC)},
            {"fan", FanJson(round)},
            {"fanCoolers", FanCoolersJson(round)},
            {"coolers", CoolerSettingsJson(round.coolerSettings)},
            {"voltages", VoltagesJson(round)},
            {"load", LoadJson(round.utilisation)},
            {"powerTargetPercent", PowerTargetPercent(round.power)},
            {"boardPowerPercent", nullptr},
            {"performanceState", ValueOr(round.performanceState)}};
}

SensorListing ListSensors(GpuTable& table) {
    SensorListing listing;
    // A single SensorRound is reused and passed to ReadSensorRound for each GPU in turn.
    SensorRound round;
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        ReadSensorRound(table, gpu, round);
        const DriverStatus clocks = round.clocks.status;
        // The flag is sticky: once one GPU reports a stale handle, it stays true for the whole
        // listing.
        listing.staleHandles = listing.staleHandles ||
                               clocks == status::kExpectedPhysicalGpuHandle ||
                               clocks == status::kHandleInvalidated;
        std::string name;
        json entry = DescribeSensorRound(round);
        entry["index"] = gpu;
        entry["name"] = table.FullName(gpu, name) == status::kOk ? json(name) : json(nullptr);
        entry["fanControl"] = FanControlKindName(table.FanKind(gpu));
        entry["boardPowerPercent"] = BoardPowerPercent(table, gpu);
        listing.gpus.push_back(std::move(entry));
    }
    return listing;
}

std::string FormatSensorList(const json& gpus) {
    std::ostringstream out;
    for (const auto& gpu : gpus) {
        FormatOne(out, gpu);
    }
    return out.str();
}

}  // namespace orvexa::cli
