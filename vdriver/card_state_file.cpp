/*
 * Saves and restores the virtual cards' kept state as a JSON file holding a format number, the
 * machine key and one object per card. Saving builds each card's JSON (policies as positional
 * arrays, clocks as named fields, devices with port, address and all their registers). It writes
 * this to a temporary file of this process and then renames it over the path. Restoring parses
 * without exceptions, reads every card into a KeptGpu through ReadPolicies, ReadClocks and
 * ReadDevices, each checking counts against the loaded card, and calls PutBack only when every
 * card read cleanly. A field of the wrong type throws a json exception that RestoreCardState turns
 * into false.
 */
#include "vdriver/card_state_file.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "vdriver/virtual_driver.h"

namespace orvexa::vdriver {
namespace {

using nlohmann::json;

// ReadKept refuses a file whose "format" is any other value.
constexpr int kFormat = 1;
// Every device is saved as exactly this many register bytes, and ReadDevices refuses a kept list
// of any other length.
constexpr std::size_t kDeviceRegisters = 256;

// Each policy becomes a two-element array [limitPercentX1000, flags], which ReadPolicies reads
// back by position, not by name.
json PowerToJson(const LiveModel& model) {
    json policies = json::array();
    for (const PowerPolicyState& p : model.PowerPolicies()) {
        policies.push_back({p.limitPercentX1000, p.flags});
    }
    return policies;
}

json ThermalToJson(const LiveModel& model) {
    json policies = json::array();
    for (const ThermalPolicyState& p : model.ThermalPolicies()) {
        policies.push_back({p.limit, p.flags});
    }
    return policies;
}

// Each lock is written as [lockId, lockType, value]; the curve offsets and level voltages go in
// whole, so ReadClocks can compare their lengths with the card's.
json ClocksToJson(const ClockState& clocks) {
    json locks = json::array();
    for (const ClockLockState& lock : clocks.locks) {
        locks.push_back({lock.lockId, lock.lockType, lock.value});
    }
    return {{"graphicsDeltaKhz", clocks.graphicsDeltaKhz},
            {"memoryDeltaKhz", clocks.memoryDeltaKhz},
            {"baseVoltageDeltaUv", clocks.baseVoltageDeltaUv},
            {"overVoltageDeltaUv", clocks.overVoltageDeltaUv},
            {"overVoltagePercent", clocks.overVoltagePercent},
            {"locks", locks},
            {"curveOffsetsKhz", clocks.curveOffsetsKhz},
            {"levelVoltagesMv", clocks.levelVoltagesMv}};
}

// Registers 0 to 255 of each device are peeked in gpu.devices order; ReadDevices matches devices
// back by that position together with port and address.
json DevicesToJson(const VirtualGpu& gpu) {
    json devices = json::array();
    for (const auto& device : gpu.devices) {
        std::vector<int> registers(kDeviceRegisters);
        for (std::size_t r = 0; r < kDeviceRegisters; ++r) {
            registers[r] = device->Peek(static_cast<std::uint8_t>(r));
        }
        devices.push_back(
            {{"port", device->Port()}, {"address", device->Address()}, {"registers", registers}});
    }
    return devices;
}

// An unset manual fan level is written as null, which ReadPolicies keeps as an empty optional and
// PutBack passes on unchanged.
json GpuToJson(const VirtualGpu& gpu) {
    const std::optional<double> fan = gpu.model.ManualFanLevel();
    return {{"powerPolicies", PowerToJson(gpu.model)},
            {"thermalPolicies", ThermalToJson(gpu.model)},
            {"manualFanLevel", fan ? json(*fan) : json(nullptr)},
            {"clocks", ClocksToJson(gpu.model.ClockControls())},
            {"devices", DevicesToJson(gpu)}};
}

// The kept state of one card, checked against the card before anything is put back: every list
// must have the card's own length.
struct KeptGpu {
    std::vector<PowerPolicyState> power;
    std::vector<ThermalPolicyState> thermal;
    std::optional<double> manualFanLevel;
    ClockState clocks;
    // One 256-byte list per device, in the card's device order.
    std::vector<std::vector<std::uint8_t>> registers;
};

// The counts are compared before any entry is read, so `out` gets policy entries only when both
// lists match the card. A fan level must lie in 0..100 inclusive: 100 is kept, 100.5 makes the
// whole file refused, and null leaves manualFanLevel empty.
bool ReadPolicies(const json& kept, const VirtualGpu& gpu, KeptGpu& out) {
    const json& power = kept.at("powerPolicies");
    const json& thermal = kept.at("thermalPolicies");
    if (power.size() != gpu.model.PowerPolicies().size() ||
        thermal.size() != gpu.model.ThermalPolicies().size()) {
        return false;
    }
    for (const json& p : power) {
        out.power.push_back({p.at(0).get<std::uint32_t>(), p.at(1).get<std::uint32_t>()});
    }
    for (const json& p : thermal) {
        out.thermal.push_back({p.at(0).get<std::int32_t>(), p.at(1).get<std::uint32_t>()});
    }
    const json& fan = kept.at("manualFanLevel");
    if (!fan.is_null()) {
        const auto level = fan.get<double>();
        if (!(level >= 0 && level <= 100)) {
            return false;
        }
        out.manualFanLevel = level;
    }
    return true;
}

// `state` starts as a copy of the card's current ClockState, so after the check below
// `state.locks` already has the card's length and the loop can assign by index. The lengths of
// locks, curve offsets and level voltages must match, and the over-voltage percent must not exceed
// 100.
bool ReadClocks(const json& kept, const VirtualGpu& gpu, KeptGpu& out) {
    const ClockState& now = gpu.model.ClockControls();
    const json& clocks = kept.at("clocks");
    ClockState& state = out.clocks;
    state = now;
    state.graphicsDeltaKhz = clocks.at("graphicsDeltaKhz").get<std::int32_t>();
    state.memoryDeltaKhz = clocks.at("memoryDeltaKhz").get<std::int32_t>();
    state.baseVoltageDeltaUv = clocks.at("baseVoltageDeltaUv").get<std::int32_t>();
    state.overVoltageDeltaUv = clocks.at("overVoltageDeltaUv").get<std::int32_t>();
    state.overVoltagePercent = clocks.at("overVoltagePercent").get<std::uint32_t>();
    state.curveOffsetsKhz = clocks.at("curveOffsetsKhz").get<std::vector<std::int32_t>>();
    state.levelVoltagesMv = clocks.at("levelVoltagesMv").get<std::vector<std::uint32_t>>();
    const json& locks = clocks.at("locks");
    if (locks.size() != now.locks.size() ||
        state.curveOffsetsKhz.size() != now.curveOffsetsKhz.size() ||
        state.levelVoltagesMv.size() != now.levelVoltagesMv.size() ||
        state.overVoltagePercent > 100) {
        return false;
    }
    for (std::size_t i = 0; i < locks.size(); ++i) {
        state.locks[i] = {locks[i].at(0).get<std::uint32_t>(), locks[i].at(1).get<std::uint32_t>(),
                          locks[i].at(2).get<std::uint32_t>()};
    }
    return true;
}

// Devices are matched by position. Entry d must have the port and address of the card's device d
// and exactly 256 registers. For example, a file listing ports/addresses (1,0x50),(1,0x51) fails
// against a card whose devices are in the other order.
bool ReadDevices(const json& kept, const VirtualGpu& gpu, KeptGpu& out) {
    const json& devices = kept.at("devices");
    if (devices.size() != gpu.devices.size()) {
        return false;
    }
    for (std::size_t d = 0; d < devices.size(); ++d) {
        const json& device = devices[d];
        auto registers = device.at("registers").get<std::vector<std::uint8_t>>();
        if (device.at("port").get<int>() != gpu.devices[d]->Port() ||
            device.at("address").get<int>() != gpu.devices[d]->Address() ||
            registers.size() != kDeviceRegisters) {
            return false;
        }
        out.registers.push_back(std::move(registers));
    }
    return true;
}

// PutBack runs only after every card has been read. It sets policies by index, sets or clears the
// fan level, replaces the whole ClockState and pokes every register.
void PutBack(const KeptGpu& kept, VirtualGpu& gpu) {
    for (std::size_t i = 0; i < kept.power.size(); ++i) {
        gpu.model.SetPowerPolicy(i, kept.power[i]);
    }
    for (std::size_t i = 0; i < kept.thermal.size(); ++i) {
        gpu.model.SetThermalPolicy(i, kept.thermal[i]);
    }
    gpu.model.SetManualFanLevel(kept.manualFanLevel);
    gpu.model.ClockControls() = kept.clocks;
    for (std::size_t d = 0; d < kept.registers.size(); ++d) {
        for (std::size_t r = 0; r < kDeviceRegisters; ++r) {
            gpu.devices[d]->Poke(static_cast<std::uint8_t>(r), kept.registers[d][r]);
        }
    }
}

// Every card's state, or nothing: a file that fits only some cards is not half applied.
std::optional<std::vector<KeptGpu>> ReadKept(const json& file, const std::string& machineKey,
                                             const std::vector<std::unique_ptr<VirtualGpu>>& gpus) {
    // at() throws when "format", "machine" or "gpus" is missing; RestoreCardState catches that
    // like any other type error.
    if (file.at("format").get<int>() != kFormat ||
        file.at("machine").get<std::string>() != machineKey) {
        return std::nullopt;
    }
    const json& kept = file.at("gpus");
    if (kept.size() != gpus.size()) {
        return std::nullopt;
    }
    // Each card is read into its own KeptGpu before anything is put back, so a mismatch on the
    // last card leaves the first ones untouched as well.
    std::vector<KeptGpu> cards(gpus.size());
    for (std::size_t g = 0; g < gpus.size(); ++g) {
        if (!ReadPolicies(kept[g], *gpus[g], cards[g]) ||
            !ReadClocks(kept[g], *gpus[g], cards[g]) || !ReadDevices(kept[g], *gpus[g], cards[g])) {
            return std::nullopt;
        }
    }
    return cards;
}

}  // namespace

// Once ORVEXA_VDRIVER_STATE is set it wins even when empty, and an empty value passes through as
// the empty path. Otherwise the file name is the stem of `machineName`: "rigs/dual.json" gives
// $XDG_RUNTIME_DIR/orvexa-vdriver/dual.json.
std::string CardStatePath(const std::string& machineName) {
    if (const char* named = std::getenv("ORVEXA_VDRIVER_STATE")) {
        const std::string path(named);
        return path == "off" ? std::string() : path;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return {};
    }
    const std::string name = std::filesystem::path(machineName).stem().string();
    return (std::filesystem::path(runtime) / "orvexa-vdriver" / (name + ".json")).string();
}

bool RestoreCardState(const std::string& path, const std::string& machineKey,
                      std::vector<std::unique_ptr<VirtualGpu>>& gpus) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    // With exceptions off, a syntax error yields a discarded value, which is not an object and is
    // refused by the next check.
    const json file = json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!file.is_object()) {
        return false;
    }
    std::optional<std::vector<KeptGpu>> cards;
    try {
        cards = ReadKept(file, machineKey, gpus);
    } catch (const json::exception&) {
        return false;  // a field of the wrong type: the file is not ours to trust
    }
    if (!cards) {
        return false;
    }
    for (std::size_t g = 0; g < gpus.size(); ++g) {
        PutBack((*cards)[g], *gpus[g]);
    }
    return true;
}

bool SaveCardState(const std::string& path, const std::string& machineKey,
                   const std::vector<std::unique_ptr<VirtualGpu>>& gpus) {
    json cards = json::array();
    for (const auto& gpu : gpus) {
        cards.push_back(GpuToJson(*gpu));
    }
    const json file{{"format", kFormat}, {"machine", machineKey}, {"gpus", cards}};
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // The process id in the temporary name keeps two processes saving at once from writing the
    // same temporary file.
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << file.dump() << '\n';
        // The stream is flushed and checked inside the block, and the block closes it before the
        // rename below.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // The rename replaces `path` in one step, so a reader sees either the previous file or the new
    // one.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace orvexa::vdriver
