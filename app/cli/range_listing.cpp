/*
 * Builds, for each GPU, a JSON object keyed by control name that holds the clock-control ranges
 * read at the 3D level and the power and temperature target ranges, then adds index and name.
 * FormatRangeList renders that same JSON as aligned text rows, so both output forms come from one
 * source. Voltage-lock steps are converted to millivolts. Over-voltage also carries its raw
 * microvolt bounds.
 */
#include "app/cli/range_listing.h"

#include <array>
#include <sstream>

namespace orvexa::cli {
namespace {

using nlohmann::json;

// The level whose voltage the older cards' GPU voltage control shows: the 3D performance level.
constexpr int kLevelShown = 2;
// Voltage-lock steps are multiplied by this, so a range of 0..120 steps is reported as 0..1200 mV.
constexpr int kMillivoltsPerLockStep = 10;

// `scale` turns the control's steps into the unit its name gives.
json ClockControlJson(const ClockControlRange& range, int scale = 1) {
    // An unavailable control carries only its status. RangeText checks "available" first and never
    // reads the missing minimum, maximum or value.
    if (!range.available) {
        return {{"available", false}, {"status", range.status}};
    }
    // The scale applies to minimum, maximum and value but not to status. A missing value becomes
    // JSON null, which prints as "n/a".
    return {{"available", true},
            {"enabled", range.enabled},
            {"minimum", range.minimum * scale},
            {"maximum", range.maximum * scale},
            {"value", range.value ? json(*range.value * scale) : json(nullptr)},
            {"status", range.status}};
}

// The raw microvolt bounds are added only for an available control, alongside the millivolt
// values.
json OverVoltageJson(const ClockControlRanges& clocks) {
    json control = ClockControlJson(clocks.overVoltageMv);
    if (clocks.overVoltageMv.available) {
        control["rawMinimumUv"] = clocks.overVoltageMinUv;
        control["rawMaximumUv"] = clocks.overVoltageMaxUv;
    }
    return control;
}

// A target has no separate availability flag, so "enabled" stands in for it. A disabled target
// therefore prints "n/a" rather than ", disabled". Only targets carry "default", so only these two
// rows show one.
json TargetJson(const TargetControlRange& range) {
    return {{"available", range.enabled}, {"enabled", range.enabled},
            {"minimum", range.minimum},   {"maximum", range.maximum},
            {"value", range.current},     {"default", range.defaultValue}};
}

struct TextRow {
    const char* label;
    const char* key;
    const char* unit;
};
// Row order is print order. Each key must be one DescribeRanges sets, because FormatRangeList
// indexes gpu[row.key] directly.
constexpr std::array<TextRow, 8> kTextRows{{
    {"graphics clock offset", "graphicsOffsetMhz", " MHz"},
    {"memory clock offset", "memoryOffsetMhz", " MHz"},
    {"over-voltage", "overVoltageMv", " mV"},
    {"over-voltage percent", "overVoltagePercent", " %"},
    {"voltage lock", "voltageLockMv", " mV"},
    {"GPU voltage", "gpuVoltageMv", " mV"},
    {"power target", "powerTargetPercent", " %"},
    {"temperature target", "temperatureTargetC", " °C"},
}};

// Null becomes "n/a"; any other value prints through dump, so -200 becomes "-200".
std::string Number(const json& value) {
    return value.is_null() ? "n/a" : value.dump();
}

// "100 MHz, range -200 .. 1000 MHz"; a control whose range is one value is not adjustable.
std::string RangeText(const json& control, const char* unit) {
    // Trace for a target: value 100, range 50..120, default 100, unit " %" gives "100 %, range 50
    // .. 120 %, default 100 %". ", disabled" can then be appended only to clock controls.
    if (!control["available"].get<bool>()) {
        return "n/a";
    }
    std::string text = Number(control["value"]) + unit;
    if (control["minimum"] == control["maximum"]) {
        text += ", not adjustable";
    } else {
        text +=
            ", range " + Number(control["minimum"]) + " .. " + Number(control["maximum"]) + unit;
    }
    if (control.contains("default")) {
        text += ", default " + Number(control["default"]) + unit;
    }
    return control["enabled"].get<bool>() ? text : text + ", disabled";
}

}  // namespace

// The keys here are exactly the ones kTextRows looks up.
json DescribeRanges(const ClockControlRanges& clocks, const TargetControlRanges& targets) {
    return {{"graphicsOffsetMhz", ClockControlJson(clocks.graphicsOffsetMhz)},
            {"memoryOffsetMhz", ClockControlJson(clocks.memoryOffsetMhz)},
            {"overVoltageMv", OverVoltageJson(clocks)},
            {"overVoltagePercent", ClockControlJson(clocks.overVoltagePercent)},
            {"voltageLockMv", ClockControlJson(clocks.voltageLock, kMillivoltsPerLockStep)},
            {"gpuVoltageMv", ClockControlJson(clocks.gpuVoltageMv)},
            {"powerTargetPercent", TargetJson(targets.powerPercent)},
            {"temperatureTargetC", TargetJson(targets.temperatureC)}};
}

// Name is null when FullName fails, so one failed lookup does not drop the GPU's ranges.
json ListRanges(GpuTable& table) {
    json gpus = json::array();
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        const ClockControlRanges clocks = ReadClockControlRanges(table, gpu, kLevelShown);
        const TargetControlRanges targets =
            ReadTargetControlRanges(table, gpu, kProgramPowerPolicy, kProgramThermalPolicy);
        json entry = DescribeRanges(clocks, targets);
        std::string name;
        entry["index"] = gpu;
        entry["name"] = table.FullName(gpu, name) == status::kOk ? json(name) : json(nullptr);
        gpus.push_back(std::move(entry));
    }
    return gpus;
}

std::string FormatRangeList(const json& gpus) {
    std::ostringstream out;
    for (const auto& gpu : gpus) {
        out << "GPU " << gpu["index"].dump() << ": "
            << (gpu["name"].is_null() ? "n/a" : gpu["name"].get<std::string>()) << '\n';
        for (const TextRow& row : kTextRows) {
            std::string label = row.label;
            // Each label is padded with spaces to 24 characters, so "power target" gets 12 spaces.
            // The longest label, 21 characters, fits without being cut.
            label.resize(24, ' ');
            out << "  " << label << ' ' << RangeText(gpu[row.key], row.unit) << '\n';
        }
    }
    return out.str();
}

}  // namespace orvexa::cli
