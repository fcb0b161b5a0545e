/*
 * Turns each GPU of the table into a JSON object for `orvexactl list`, and renders that JSON as
 * indented text. DescribeGpus asks for every index in turn. DescribeGpu gathers the record's
 * fields, the identity display, the name and video BIOS reads, the on-card devices and the clock
 * levels. FormatGpuList reads only that JSON back, so the text and --json forms carry the same
 * data, with empty or unparsable values as JSON null and "n/a" in text. The naming helpers at the
 * end also supply the labels stored in the JSON.
 */
#include "app/cli/gpu_listing.h"

#include <array>
#include <charconv>
#include <sstream>
#include <utility>
#include <vector>

#include "gpu/devices/detectors.h"
#include "gpu/identity_display.h"
#include "gpu/status.h"

namespace orvexa::cli {
namespace {

using nlohmann::json;

// Only the flags that are set are listed, in this fixed order. A card with none gets an empty
// array, which the text form prints as an empty "model flags:" line.
json ModelFlagNames(const ModelFlags& flags) {
    const std::vector<std::pair<const char*, bool>> named{{"legacyA", flags.legacyA},
                                                          {"supported", flags.supportedCard},
                                                          {"card0E22", flags.card0E22},
                                                          {"boostFamily1", flags.boostFamily1},
                                                          {"boostFamily2", flags.boostFamily2},
                                                          {"boostFamily3", flags.boostFamily3},
                                                          {"boostFamily4", flags.boostFamily4},
                                                          {"offsetClock", flags.offsetClock},
                                                          {"boardVariantY", flags.boardVariantY}};
    json names = json::array();
    for (const auto& [name, set] : named) {
        if (set) {
            names.push_back(name);
        }
    }
    return names;
}

// The slot's device as the detector table names its class: the first row that fills the slot.
std::string SlotDeviceName(std::size_t slot) {
    for (const SlotDetector& row : SlotDetectors()) {
        if (row.slot == slot) {
            return OnCardDeviceName(row.device, slot);
        }
    }
    return "device in slot " + std::to_string(slot);
}

json OnCardDevices(const GpuRecord& record) {
    json present = json::array();
    // Only slots the record marks as present appear. Each entry holds the slot index, the device
    // name, the DDC port and the address.
    for (std::size_t slot = 0; slot < kI2cSlotCount; ++slot) {
        if (record.SlotPresent(slot)) {
            present.push_back({{"slot", slot},
                               {"device", SlotDeviceName(slot)},
                               {"port", record.i2cSlots[slot].ddcPort},
                               {"address", record.i2cSlots[slot].address}});
        }
    }
    return present;
}

json ClockLevels(GpuTable& table, GpuIndex gpu) {
    struct Domain {
        ClockDomain domain;
        const char* minimum;
        const char* maximum;
    };
    // The JSON key pair for each clock domain; static constexpr, so it is built once for all
    // calls.
    static constexpr std::array<Domain, 3> kDomains{
        {{ClockDomain::Graphics, "graphicsMinMhz", "graphicsMaxMhz"},
         {ClockDomain::Memory, "memoryMinMhz", "memoryMaxMhz"},
         {ClockDomain::Processor, "processorMinMhz", "processorMaxMhz"}}};
    json levels = json::array();
    const GpuRecord& record = table.Record(gpu);
    // Position `shown` in kShownLevels pairs with levelPresent[shown]. A level that is not present
    // leaves no entry at all.
    for (std::size_t shown = 0; shown < kShownLevels.size(); ++shown) {
        if (!record.levelPresent[shown]) {
            continue;
        }
        const int level = kShownLevels[shown];
        json entry{{"level", level}, {"name", PerformanceLevelName(level)}};
        for (const Domain& domain : kDomains) {
            ClockRange range;
            // A domain without a range simply lacks its two keys, and FormatLevels tests for that
            // with contains().
            if (!table.ClockRangeOf(gpu, level, domain.domain, range)) {
                continue;  // not a level the table keeps ranges for
            }
            // kHz become MHz by integer division, so 1350500 kHz is listed as 1350.
            entry[domain.minimum] = range.minKhz / 1000;
            entry[domain.maximum] = range.maxKhz / 1000;
        }
        levels.push_back(entry);
    }
    return levels;
}

// The identity's memory size comes as text; a number that does not parse is unknown.
json MemoryMb(const std::string& text) {
    long long megabytes = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, megabytes);
    // "8192" gives 8192, while "8 GB", "" and "-1" give null.
    return error == std::errc{} && stop == end && !text.empty() && megabytes >= 0 ? json(megabytes)
                                                                                  : json(nullptr);
}

json FanLevels(const GpuRecord& record) {
    // A slot-0 controller's fan levels are listed in rpm and every other kind in percent. The unit
    // goes into the key names, e.g. storedRpm versus storedPercent.
    const bool rpm = record.FanKind() == FanControlKind::Slot0Controller;
    const std::string unit = rpm ? "Rpm" : "Percent";
    return {{"stored" + unit, record.fan.stored},
            {"minimum" + unit, record.fan.minimum},
            {"maximum" + unit, record.fan.maximum}};
}

json TextOrNull(const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
}

json DescribeGpu(GpuTable& table, GpuIndex gpu) {
    const GpuRecord& record = table.Record(gpu);
    const IdentityDisplay identity = ReadIdentityDisplay(table, gpu);
    std::string fullName;
    std::string videoBios;
    // The status is dropped. Whatever text the call left behind is listed, and an empty string
    // becomes null through TextOrNull.
    IgnoreStatus(table.FullName(gpu, fullName), "an unread name is listed as null");
    IgnoreStatus(table.VideoBiosVersion(gpu, videoBios), "an unread version is listed as null");
    return {{"index", gpu},
            {"name", TextOrNull(fullName)},
            {"deviceId", record.deviceIdText},
            {"biosVersion", TextOrNull(videoBios)},
            {"biosTag", TextOrNull(identity.biosVersion)},
            {"driverVersion", TextOrNull(identity.driverVersion)},
            {"memoryMb", MemoryMb(identity.memoryMb)},
            {"memoryType", record.ramType},
            {"memoryBusWidthBits", record.busWidth},
            {"modelFlags", ModelFlagNames(record.modelFlags)},
            {"fanControl", FanControlKindName(record.FanKind())},
            {"fanLevels", FanLevels(record)},
            {"onCardDevices", OnCardDevices(record)},
            {"clockLevels", ClockLevels(table, gpu)}};
}

// Strings print bare, null as "n/a", and numbers or anything else through dump(). For example,
// 8192 becomes "8192".
std::string Text(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.is_null() ? "n/a" : value.dump();
}

void FormatLevels(std::ostringstream& out, const json& gpu) {
    for (const auto& level : gpu["clockLevels"]) {
        std::string name = Text(level["name"]) + ":";
        // The name plus colon is padded, or cut, to 16 characters so that the ranges line up.
        // "2D:" gets 13 spaces; "3D performance:" is 15 characters and gets one.
        name.resize(16, ' ');
        out << "  " << name;
        const char* separator = "";
        // Fixed domain order. Domains missing from the level are skipped, and the separator goes
        // only between domains that were printed.
        for (const char* domain : {"graphics", "memory", "processor"}) {
            const std::string minimum = std::string(domain) + "MinMhz";
            if (!level.contains(minimum)) {
                continue;
            }
            out << separator << domain << ' ' << Text(level[minimum]) << '-'
                << Text(level[std::string(domain) + "MaxMhz"]) << " MHz";
            separator = ", ";
        }
        out << '\n';
    }
}

void FormatOne(std::ostringstream& out, const json& gpu) {
    // get<int> relies on "index" always being set, which DescribeGpu does.
    out << "GPU " << gpu["index"].get<int>() << ": " << Text(gpu["name"]) << " ["
        << Text(gpu["deviceId"]) << "]\n";
    out << "  BIOS " << Text(gpu["biosVersion"]) << ", driver " << Text(gpu["driverVersion"])
        << ", memory " << Text(gpu["memoryMb"]) << " MB\n";
    out << "  model flags: ";
    const char* separator = "";
    for (const auto& flag : gpu["modelFlags"]) {
        out << separator << flag.get<std::string>();
        separator = ", ";
    }
    out << "\n  fan control: " << Text(gpu["fanControl"]) << "\n  on-card devices: ";
    separator = "";
    for (const auto& device : gpu["onCardDevices"]) {
        out << separator << Text(device["device"]);
        separator = ", ";
    }
    // An empty device list still ends the line, as "none".
    out << (gpu["onCardDevices"].empty() ? "none\n" : "\n");
    FormatLevels(out, gpu);
}

}  // namespace

// The numbering is not in display order: 1 is 2D, 3 is low power and 2 is performance. Any other
// number prints as "level N".
std::string PerformanceLevelName(int level) {
    switch (level) {
        case 1:
            return "2D";
        case 3:
            return "3D low power";
        case 2:
            return "3D performance";
        default:
            return "level " + std::to_string(level);
    }
}

// One device kind can be named differently depending on the slot it was found in.
std::string OnCardDeviceName(OnCardDevice device, std::size_t slot) {
    switch (device) {
        case OnCardDevice::Slot0FanController:
        case OnCardDevice::Slot1FanController:
            return "fan controller";
        case OnCardDevice::VidController:
            return "VID controller";
        case OnCardDevice::LatchedVidController:
            return "latched VID controller";
        case OnCardDevice::ControllerAt60:
            return slot == kSlot3Controller ? "GPU voltage controller"
                                            : "memory voltage controller";
        case OnCardDevice::ControllerAt10:
            if (slot == kSlot12Controller) {
                return "memory voltage controller";
            }
            return slot == kSlot13Controller ? "auxiliary controller" : "controller at 0x10";
        case OnCardDevice::ControllerAtD8:
            return "paged controller";
        case OnCardDevice::Monitor:
            return slot == kSlot8Device ? "monitor" : "current sensor";
    }
    // Reached only for a value outside the cases listed above.
    return "device in slot " + std::to_string(slot);
}

std::string FanControlKindName(FanControlKind kind) {
    switch (kind) {
        case FanControlKind::DriverCooler:
            return "driver cooler";
        case FanControlKind::OnCardController:
            return "on-card controller";
        case FanControlKind::OnCardControllerF:
            return "on-card controller (-F BIOS)";
        case FanControlKind::Slot0Controller:
            return "slot-0 controller";
        case FanControlKind::NoControllableCooler:
            return "none";
    }
    return "unknown";
}

json DescribeGpus(GpuTable& table) {
    json gpus = json::array();
    // Indexes 0 to Count() − 1, listed in that order.
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        gpus.push_back(DescribeGpu(table, gpu));
    }
    return gpus;
}

std::string FormatGpuList(const json& gpus) {
    std::ostringstream out;
    // GPUs are written back to back; each block ends with its clock levels and no blank line
    // follows.
    for (const auto& gpu : gpus) {
        FormatOne(out, gpu);
    }
    return out.str();
}

}  // namespace orvexa::cli
