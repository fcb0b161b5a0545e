#include "app/cli/gpu_listing.h"

#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include "gpu/identity_display.h"
#include "gpu/status.h"

namespace orvexa::cli {
namespace {

using nlohmann::json;

std::string Hex2(unsigned value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02x", value & 0xFF);
    return text.data();
}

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

json SlotList(const GpuRecord& record) {
    json present = json::array();
    for (std::size_t slot = 0; slot < kI2cSlotCount; ++slot) {
        if (record.SlotPresent(slot)) {
            present.push_back({{"slot", slot},
                               {"port", record.i2cSlots[slot].ddcPort},
                               {"address", Hex2(record.i2cSlots[slot].address)}});
        }
    }
    return present;
}

json ClockLevels(GpuTable& table, GpuIndex gpu) {
    static constexpr std::array<std::pair<ClockDomain, const char*>, 3> kDomains{
        {{ClockDomain::Graphics, "graphicsMhz"},
         {ClockDomain::Memory, "memoryMhz"},
         {ClockDomain::Processor, "processorMhz"}}};
    json levels = json::array();
    const GpuRecord& record = table.Record(gpu);
    for (std::size_t shown = 0; shown < kShownLevels.size(); ++shown) {
        if (!record.levelPresent[shown]) {
            continue;
        }
        const int level = kShownLevels[shown];
        json entry{{"level", level}};
        for (const auto& [domain, name] : kDomains) {
            ClockRange range;
            if (!table.ClockRangeOf(gpu, level, domain, range)) {
                continue;  // not a level the table keeps ranges for
            }
            entry[name] = {range.minKhz / 1000, range.maxKhz / 1000};
        }
        levels.push_back(entry);
    }
    return levels;
}

json DescribeGpu(GpuTable& table, GpuIndex gpu) {
    const GpuRecord& record = table.Record(gpu);
    const IdentityDisplay identity = ReadIdentityDisplay(table, gpu);
    std::string fullName;
    std::string videoBios;
    IgnoreStatus(table.FullName(gpu, fullName), "an unread name is listed empty");
    IgnoreStatus(table.VideoBiosVersion(gpu, videoBios), "an unread version is listed empty");
    return {{"index", gpu},
            {"deviceId", record.deviceIdText},
            {"fullName", fullName},
            {"biosVersion", videoBios},
            {"biosTag", identity.biosVersion},
            {"driverVersion", identity.driverVersion},
            {"memoryMb", identity.memoryMb},
            {"ramType", record.ramType},
            {"busWidth", record.busWidth},
            {"modelFlags", ModelFlagNames(record.modelFlags)},
            {"fanControl", FanControlKindName(record.FanKind())},
            {"fanLevels",
             {{"stored", record.fan.stored},
              {"minimum", record.fan.minimum},
              {"maximum", record.fan.maximum}}},
            {"i2cSlots", SlotList(record)},
            {"clockLevels", ClockLevels(table, gpu)}};
}

void FormatOne(std::ostringstream& out, const json& gpu) {
    out << "GPU " << gpu["index"].get<int>() << ": " << gpu["fullName"].get<std::string>() << " ["
        << gpu["deviceId"].get<std::string>() << "]\n";
    out << "  BIOS " << gpu["biosVersion"].get<std::string>() << ", driver "
        << gpu["driverVersion"].get<std::string>() << ", memory "
        << gpu["memoryMb"].get<std::string>() << " MB\n";
    out << "  model flags:";
    for (const auto& flag : gpu["modelFlags"]) {
        out << ' ' << flag.get<std::string>();
    }
    out << "\n  fan control: " << gpu["fanControl"].get<std::string>() << "\n  I2C slots:";
    for (const auto& slot : gpu["i2cSlots"]) {
        out << ' ' << slot["slot"].get<int>() << '@' << slot["address"].get<std::string>();
    }
    out << '\n';
    for (const auto& level : gpu["clockLevels"]) {
        out << "  level " << level["level"].get<int>() << ":";
        for (const char* domain : {"graphicsMhz", "memoryMhz", "processorMhz"}) {
            out << ' ' << domain << ' ' << level[domain][0].get<unsigned>() << '-'
                << level[domain][1].get<unsigned>();
        }
        out << '\n';
    }
}

}  // namespace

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
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        gpus.push_back(DescribeGpu(table, gpu));
    }
    return gpus;
}

std::string FormatGpuList(const json& gpus) {
    std::ostringstream out;
    for (const auto& gpu : gpus) {
        FormatOne(out, gpu);
    }
    return out.str();
}

}  // namespace orvexa::cli
