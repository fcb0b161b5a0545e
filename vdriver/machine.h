// A virtual machine's description: its GPUs with identity, clocks, displays and on-card I2C
// devices, read from a JSON file. Standard library (and nlohmann-json) only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vdriver/clocks_description.h"
#include "vdriver/power_description.h"
#include "vdriver/readings_description.h"

namespace orvexa::vdriver {

enum class DeviceState { Absent, Present, Nack };

struct I2cDeviceDescription {
    std::uint8_t port = 0;
    std::uint8_t address = 0;  // 8-bit (write) form
    std::string model = "registers";
    DeviceState state = DeviceState::Present;
    std::array<std::uint8_t, 256> registers{};
    std::bitset<256> describedRegisters;    // the registers the description sets, for model presets
    std::map<std::string, double> options;  // model parameters by name
};

struct ClockDomainDescription {
    std::uint32_t domain = 0;  // 0 graphics, 4 memory, 7 processor
    std::uint32_t currentKhz = 0;
    std::uint32_t minKhz = 0;
    std::uint32_t maxKhz = 0;
};

struct PerformanceLevelDescription {
    std::uint32_t level = 0;
    std::uint32_t flags = 0;
    std::vector<ClockDomainDescription> domains;
    std::uint32_t mode = 0;  // read with the flags in the table variant of format 4
};

// One cooler as the driver's cooler interface reports it; all of a GPU's coolers move the one fan
// of the live model.
inline constexpr std::uint32_t kDriverAutomaticCoolerPolicy = 32;
struct CoolerDescription {
    std::uint32_t controlType = 1;  // 1: the level can be set
    std::uint32_t minLevelPercent = 30;
    std::uint32_t maxLevelPercent = 100;
    std::uint32_t defaultPolicy = kDriverAutomaticCoolerPolicy;
};

// The live model's constants: how the card heats with load and clocks and cools with its fan.
struct ThermalDescription {
    double ambientC = 30.0;
    double idlePowerW = 15.0;
    double maxPowerW = 180.0;
    double kelvinPerWattAtFullFan = 0.20;  // steady-state rise per watt with the fan at 100 %
    double kelvinPerWattAtNoFan = 0.55;    // and with the fan stopped
    double timeConstantS = 25.0;
    std::uint32_t maxFanRpm = 3000;
    std::uint32_t minFanLevelPercent = 30;
    double loadBasePercent = 35.0;  // load moves around this base
    double loadSwingPercent = 30.0;
    double loadPeriodS = 60.0;
    std::uint32_t sensorTarget = 1;  // what the one thermal sensor measures; 1 is the GPU itself
};

struct GpuDescription {
    bool furtherEnumeration = false;  // found by the second GPU enumeration
    std::uint32_t deviceId = 0;       // PCI device << 16 | vendor
    std::uint32_t subsystemId = 0;
    std::uint32_t revisionId = 0;
    std::uint32_t extDeviceId = 0;
    std::string fullName;
    std::string biosVersion;
    std::vector<std::uint8_t> biosImage;
    std::uint32_t dedicatedMemoryKb = 0;
    std::uint32_t availableMemoryKb = 0;
    std::uint32_t sharedMemoryKb = 0;
    std::uint32_t systemMemoryKb = 0;
    std::uint32_t currentAvailableMemoryKb = 0;
    std::uint32_t ramType = 0;
    std::uint32_t busWidth = 0;
    std::uint32_t busLocation = 0;
    std::uint32_t coreCount = 0;
    std::uint32_t clockTableFormat = 2;
    std::vector<PerformanceLevelDescription> levels;
    ThermalDescription thermal;
    bool hasTachometer = true;
    std::vector<CoolerDescription> coolers{CoolerDescription{}};  // one default cooler
    std::uint32_t fanCapabilityFlags = 0;
    std::vector<I2cDeviceDescription> devices;
    PowerDescription power;
    ClocksDescription clocks;
    ReadingsDescription readings;
};

struct DisplayDescription {
    std::string name;
    std::uint32_t gpu = 0;
};

struct LatencyDescription {
    std::uint32_t callMicroseconds = 0;
    std::uint32_t i2cMicroseconds = 0;
    std::map<std::uint32_t, std::uint32_t> perCallMicroseconds;  // by interface id
};

struct MachineDescription {
    std::string name;
    std::string interfaceVersion = "Orvexa virtual driver";
    std::uint32_t driverVersion = 0;  // 41071 is shown as 410.71
    std::string driverBranch;
    LatencyDescription latency;
    std::vector<DisplayDescription> displays;
    std::vector<GpuDescription> gpus;
    std::map<std::uint32_t, std::uint32_t> driverSettings;  // base profile values by setting id
};

struct LoadedMachine {
    std::optional<MachineDescription> machine;
    std::string error;  // "<file>: <field>: <problem>" when machine is empty
};

LoadedMachine ParseMachine(const std::string& jsonText, const std::string& fileName);
LoadedMachine LoadMachineFile(const std::string& path);

// A description name ("demo") is looked up as <folder>/machines/<name>.json; anything holding a
// '/' or ending in ".json" is taken as a path.
std::string ResolveMachinePath(const std::string& nameOrPath, const std::string& programFolder);

}  // namespace orvexa::vdriver
