// The driver API's types: status codes, handles and the versioned structures passed to driver
// functions. One header shared by the GPU layer and the virtual driver, so both sides agree on
// every size and version. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvexa {

// Signed 32-bit result of every driver call and GPU operation: 0 success, negative failure.
using DriverStatus = std::int32_t;

namespace status {
inline constexpr DriverStatus kOk = 0;
inline constexpr DriverStatus kError = -1;              // generic failure, I2C lock time-out
inline constexpr DriverStatus kLibraryNotFound = -2;    // library file missing or not loadable
inline constexpr DriverStatus kNoImplementation = -3;   // function not provided, bad init arg
inline constexpr DriverStatus kApiNotInitialized = -4;  // unload without a matching initialise
inline constexpr DriverStatus kInvalidArgument = -5;
inline constexpr DriverStatus kNvidiaDeviceNotFound = -6;  // no GPU to enumerate
inline constexpr DriverStatus kEndEnumeration = -7;        // enumeration index past the last item
inline constexpr DriverStatus kInvalidHandle = -8;
inline constexpr DriverStatus kIncompatibleStructVersion = -9;
inline constexpr DriverStatus kHandleInvalidated = -10;           // stale GPU handle
inline constexpr DriverStatus kExpectedPhysicalGpuHandle = -101;  // stale GPU handle
inline constexpr DriverStatus kNotSupported = -104;               // not supported on this GPU
inline constexpr DriverStatus kSettingNotFound = -160;  // no such setting in the driver profile
inline constexpr DriverStatus kUnloadInFlight = -209;   // unload refused: calls in flight
}  // namespace status

// Opaque driver handles. The driver hands them out; the program only passes them back.
struct PhysicalGpuObject;
struct DisplayObject;
struct DriverSettingsSessionObject;
struct DriverSettingsProfileObject;
using PhysicalGpuHandle = PhysicalGpuObject*;
using DisplayHandle = DisplayObject*;
using DriverSettingsSession = DriverSettingsSessionObject*;
using DriverSettingsProfile = DriverSettingsProfileObject*;

inline constexpr std::size_t kDriverTextLength = 64;  // short driver strings, with terminator
inline constexpr std::size_t kDisplayNameLength = 256;
inline constexpr std::size_t kMaxEnumeratedGpus = 64;  // capacity of one enumeration's array

// Every structure passed to the driver begins with this word: size in bytes | version << 16.
constexpr std::uint32_t MakeStructVersion(std::size_t sizeBytes, std::uint32_t version) {
    return static_cast<std::uint32_t>(sizeBytes) | (version << 16);
}
constexpr std::uint32_t StructVersionNumber(std::uint32_t versionWord) {
    return versionWord >> 16;
}
constexpr std::uint32_t StructVersionSize(std::uint32_t versionWord) {
    return versionWord & 0xFFFF;
}

// Driver structures keep 4-byte packing: their sizes are part of the interface and do not change
// with the platform's pointer alignment.
#pragma pack(push, 4)

// I2C transfer description. Version 1 is the first 32 bytes; version 3 adds the port selection.
struct I2cTransfer {
    std::uint32_t version;
    std::uint32_t displayMask;
    const std::uint8_t* registerBytes;  // register address bytes, sent before the data
    std::uint8_t* data;                 // written from, or read into
    std::uint32_t dataSize;
    std::uint8_t isDdcPort;
    std::uint8_t deviceAddress;  // 8-bit (write) form
    std::uint8_t registerSize;
    std::uint8_t speed;  // legacy speed value (30 or 100)
    // version 3 only
    std::uint32_t speedKhz;
    std::uint8_t portId;
    std::uint8_t isPortIdSet;
    std::uint8_t reserved8[2];
    std::uint32_t reserved;
};
inline constexpr std::size_t kI2cTransferV1Size = 32;
inline constexpr std::size_t kI2cTransferV3Size = 44;
static_assert(sizeof(I2cTransfer) == kI2cTransferV3Size);
static_assert(offsetof(I2cTransfer, speedKhz) == kI2cTransferV1Size);
inline constexpr std::uint32_t kI2cTransferVersion = 3;       // with the port selection
inline constexpr std::uint32_t kI2cTransferOlderVersion = 1;  // the first 32 bytes

// All clock frequencies (version 3): per clock domain, whether it is present and its frequency.
inline constexpr std::size_t kMaxClockDomains = 32;
inline constexpr std::uint32_t kClockTypeCurrent = 0;
struct ClockFrequency {
    std::uint32_t present;  // bit 0
    std::uint32_t frequencyKhz;
};
struct AllClockFrequencies {
    std::uint32_t version;
    std::uint32_t clockType;  // 0 current, 1 base, 2 boost
    ClockFrequency domains[kMaxClockDomains];
};
static_assert(sizeof(AllClockFrequencies) == 264);
inline constexpr std::uint32_t kAllClockFrequenciesVersion = 3;

// Dynamic performance-state utilisation (version 1): graphics, frame buffer, video, bus.
inline constexpr std::size_t kUtilisationDomains = 8;
struct Utilisation {
    std::uint32_t present;  // bit 0
    std::uint32_t percent;
};
struct DynamicPstatesInfo {
    std::uint32_t version;
    std::uint32_t flags;  // bit 0: dynamic performance states enabled
    Utilisation domains[kUtilisationDomains];
};
static_assert(sizeof(DynamicPstatesInfo) == 72);
inline constexpr std::uint32_t kDynamicPstatesInfoVersion = 1;

// Voltage rail status (version 1).
struct VoltageRailStatus {
    std::uint32_t version;
    std::uint32_t flags;
    std::uint32_t reserved[8];
    std::uint32_t count;
    std::uint32_t voltageUv[8];
};
static_assert(sizeof(VoltageRailStatus) == 76);
inline constexpr std::uint32_t kVoltageRailStatusVersion = 1;

// Voltage domain status (version 1); domain 0 is the core voltage.
struct VoltageDomain {
    std::uint32_t domainId;
    std::uint32_t voltageUv;
};
struct VoltageDomainStatus {
    std::uint32_t version;
    std::uint32_t flags;
    std::uint32_t count;
    VoltageDomain domains[16];
};
static_assert(sizeof(VoltageDomainStatus) == 140);
inline constexpr std::uint32_t kVoltageDomainStatusVersion = 1;

// Power topology (version 1): channels such as the total GPU power, in thousandths of a percent.
struct PowerTopologyInfo {
    std::uint32_t version;
    std::uint32_t flags;
    std::uint32_t count;
    std::uint32_t channelIds[3];
};
static_assert(sizeof(PowerTopologyInfo) == 24);
inline constexpr std::uint32_t kPowerTopologyInfoVersion = 1;
struct PowerTopologyChannel {
    std::uint32_t channelId;
    std::uint32_t reserved1;
    std::uint32_t powerPercentX1000;
    std::uint32_t reserved2;
};
struct PowerTopologyStatus {
    std::uint32_t version;
    std::uint32_t count;
    PowerTopologyChannel channels[4];
};
static_assert(sizeof(PowerTopologyStatus) == 72);
inline constexpr std::uint32_t kPowerTopologyStatusVersion = 1;

// Power policies (version 2); limits in thousandths of a percent (100000 = 100 %).
inline constexpr std::size_t kMaxPowerPolicies = 4;
struct PowerPolicyInfo {
    std::uint32_t policyId;
    std::uint32_t reserved1[4];
    std::uint32_t minPercentX1000;
    std::uint32_t defaultPercentX1000;
    std::uint32_t maxPercentX1000;
    std::uint32_t reserved2[132];
};
struct PowerPoliciesInfo {
    std::uint32_t version;
    std::uint8_t supported;
    std::uint8_t count;
    std::uint8_t reserved[2];
    PowerPolicyInfo policies[kMaxPowerPolicies];
};
static_assert(sizeof(PowerPoliciesInfo) == 2248);
inline constexpr std::uint32_t kPowerPoliciesInfoVersion = 2;
struct PowerPolicyStatus {
    std::uint32_t policyId;
    std::uint32_t flags;  // bit 0 is cleared on every write
    std::uint32_t currentPercentX1000;
    std::uint32_t reserved[82];
};
struct PowerPoliciesStatus {
    std::uint32_t version;
    std::uint32_t count;
    PowerPolicyStatus entries[kMaxPowerPolicies];
};
static_assert(sizeof(PowerPoliciesStatus) == 1368);
inline constexpr std::uint32_t kPowerPoliciesStatusVersion = 2;

// Thermal policies (version 3); limits in 1/256 °C.
inline constexpr std::size_t kMaxThermalPolicies = 4;
struct ThermalPolicyInfo {
    std::uint32_t policyId;
    std::uint32_t controller;
    std::uint32_t reserved1[4];
    std::int32_t tempLimitMin;
    std::int32_t tempLimitDefault;
    std::int32_t tempLimitMax;
    std::uint32_t acousticPreferenceAvailable;
    std::uint32_t reserved2[77];
};
struct ThermalPoliciesInfo {
    std::uint32_t version;
    std::uint8_t flags;  // bit 0: supported
    std::uint8_t count;
    std::uint8_t reserved[2];
    ThermalPolicyInfo policies[kMaxThermalPolicies];
};
static_assert(sizeof(ThermalPoliciesInfo) == 1400);
inline constexpr std::uint32_t kThermalPoliciesInfoVersion = 3;
struct ThermalPolicyStatus {
    std::uint32_t policyId;
    std::int32_t tempLimitCurrent;
    std::uint32_t flags;  // bit 0: preferAcoustics (the temperature-priority flag)
    std::uint32_t reserved[81];
};
struct ThermalPoliciesStatus {
    std::uint32_t version;
    std::uint32_t count;
    ThermalPolicyStatus entries[kMaxThermalPolicies];
};
static_assert(sizeof(ThermalPoliciesStatus) == 1352);
inline constexpr std::uint32_t kThermalPoliciesStatusVersion = 3;

// Fan coolers of the newer interface (version 1); cooler id 1 is "COOLER_0", 2 "COOLER_1".
inline constexpr std::size_t kMaxFanCoolers = 32;
struct FanCoolerInfo {
    std::uint32_t coolerId;
    std::uint32_t tachometerSupported;
    std::uint32_t tachometerMinRpm;
    std::uint32_t tachometerMaxRpm;
    std::uint32_t reserved[8];
};
struct FanCoolersInfo {
    std::uint32_t version;
    std::uint32_t flags;  // bit 0: supported
    std::uint32_t count;
    std::uint32_t reserved[8];
    FanCoolerInfo coolers[kMaxFanCoolers];
};
static_assert(sizeof(FanCoolersInfo) == 1580);
inline constexpr std::uint32_t kFanCoolersInfoVersion = 1;
struct FanCoolerStatus {
    std::uint32_t coolerId;
    std::uint32_t rpmCurr;
    std::uint32_t levelMin;
    std::uint32_t levelMax;
    std::uint32_t levelTarget;
    std::uint32_t reserved[8];
};
struct FanCoolersStatus {
    std::uint32_t version;
    std::uint32_t count;
    std::uint32_t reserved[8];
    FanCoolerStatus coolers[kMaxFanCoolers];
};
static_assert(sizeof(FanCoolersStatus) == 1704);
inline constexpr std::uint32_t kFanCoolersStatusVersion = 1;
struct FanCoolerControl {
    std::uint32_t coolerId;
    std::uint32_t levelSim;     // percent
    std::uint32_t controlMode;  // bit 0: levelSimActive
    std::uint32_t reserved[8];
};
struct FanCoolersControl {
    std::uint32_t version;
    std::uint32_t flags;
    std::uint32_t count;
    std::uint32_t reserved[8];
    FanCoolerControl coolers[kMaxFanCoolers];
};
static_assert(sizeof(FanCoolersControl) == 1452);
inline constexpr std::uint32_t kFanCoolersControlVersion = 1;

// Performance states 2.0: version 1 (7316 bytes) for clock and voltage writes, version 2 (the
// over-voltage write) and 3 (preferred for reading) add the over-voltage block (7416 bytes).
inline constexpr std::size_t kMaxPstates20 = 16;
inline constexpr std::size_t kMaxPstate20Clocks = 8;
inline constexpr std::size_t kMaxPstate20Voltages = 4;
inline constexpr std::size_t kPerfStates20V1Size = 7316;
struct Pstate20Delta {
    std::int32_t value;  // kHz for clocks, µV for voltages
    std::int32_t minimum;
    std::int32_t maximum;
};
struct Pstate20Clock {
    std::uint32_t domainId;  // 0 graphics, 4 memory, 7 processor
    std::uint32_t typeId;    // 0 single frequency, 1 range
    std::uint32_t editable;
    Pstate20Delta deltaKhz;
    // single: frequencyKhz; range: minimum, maximum, voltage domain, minimum and maximum µV
    std::uint32_t data[5];
};
struct Pstate20Voltage {
    std::uint32_t domainId;  // 0 core
    std::uint32_t editable;
    std::uint32_t voltageUv;
    Pstate20Delta deltaUv;
};
struct Pstate20 {
    std::uint32_t pstateId;  // 0 is P0
    std::uint32_t editable;
    Pstate20Clock clocks[kMaxPstate20Clocks];
    Pstate20Voltage baseVoltages[kMaxPstate20Voltages];
};
struct PerfStates20Info {
    std::uint32_t version;
    std::uint32_t flags;  // bit 0: editable
    std::uint32_t numPstates;
    std::uint32_t numClocks;
    std::uint32_t numBaseVoltages;
    Pstate20 pstates[kMaxPstates20];
    // versions 2 and 3 only
    std::uint32_t numOverVoltages;
    Pstate20Voltage overVoltages[kMaxPstate20Voltages];
};
static_assert(sizeof(PerfStates20Info) == 7416);
static_assert(offsetof(PerfStates20Info, numOverVoltages) == kPerfStates20V1Size);
// Reads ask for version 3 and fall back to version 1; clock and voltage writes are version 1,
// the over-voltage write version 2.
inline constexpr std::uint32_t kPerfStates20ReadVersion = 3;
inline constexpr std::uint32_t kPerfStates20OverVoltageVersion = 2;
inline constexpr std::uint32_t kPerfStates20OlderVersion = 1;

// Clock and voltage locks (version 2).
inline constexpr std::uint32_t kLockGraphicsMax = 0;
inline constexpr std::uint32_t kLockGraphicsMin = 1;
inline constexpr std::uint32_t kLockMemoryMax = 2;
inline constexpr std::uint32_t kLockMemoryMin = 3;
inline constexpr std::uint32_t kLockVoltage = 6;
inline constexpr std::uint32_t kLockTypeDisabled = 0;
inline constexpr std::uint32_t kLockTypeFrequencyKhz = 2;
inline constexpr std::uint32_t kLockTypeVoltageUv = 3;
struct ClockLock {
    std::uint32_t lockId;
    std::uint32_t reserved1;
    std::uint32_t lockType;
    std::uint32_t reserved2;
    std::uint32_t value;
    std::uint32_t reserved3;
};
struct ClockLocks {
    std::uint32_t version;
    std::uint32_t flags;
    std::uint32_t count;
    ClockLock entries[32];
};
static_assert(sizeof(ClockLocks) == 780);
inline constexpr std::uint32_t kClockLocksVersion = 2;

// Over-voltage percent (version 1): 0 to 100 in the byte after the version word.
struct OverVoltagePercent {
    std::uint32_t version;
    std::uint8_t percent;
    std::uint8_t reserved[35];
};
static_assert(sizeof(OverVoltagePercent) == 40);
inline constexpr std::uint32_t kOverVoltagePercentVersion = 1;

// The voltage/frequency curve: clock domains (version 1), curve points (version 1) and the
// points' control (version 2), with a 256-bit point mask.
inline constexpr std::uint32_t kCurveTypeProgrammable = 0;
inline constexpr std::size_t kCurvePointMaskWords = 8;
struct ClockClientDomain {
    std::uint32_t type;  // 0: programmable ("PROG")
    std::uint32_t firstPointIndex;
    std::uint32_t lastPointIndex;
    std::uint32_t reserved[15];
};
struct ClockClientDomainsInfo {
    std::uint32_t version;
    std::uint32_t domainMask;
    std::uint32_t reserved[8];
    ClockClientDomain domains[32];
};
static_assert(sizeof(ClockClientDomainsInfo) == 2344);
inline constexpr std::uint32_t kClockClientDomainsInfoVersion = 1;
struct ClockClientVfPoint {
    std::uint32_t type;  // 0 takes a frequency offset; others are fixed
    std::uint32_t reserved[5];
};
struct ClockClientVfPointsInfo {
    std::uint32_t version;
    std::uint32_t pointMask[kCurvePointMaskWords];
    std::uint32_t reserved[2];
    ClockClientVfPoint points[256];
};
static_assert(sizeof(ClockClientVfPointsInfo) == 6188);
inline constexpr std::uint32_t kClockClientVfPointsInfoVersion = 1;
struct ClockClientVfPointControl {
    std::uint32_t type;
    std::int32_t frequencyOffsetKhz;
    std::uint32_t reserved[7];
};
struct ClockClientVfPointsControl {
    std::uint32_t version;
    std::uint32_t pointMask[kCurvePointMaskWords];
    std::uint32_t reserved[8];
    ClockClientVfPointControl points[255];
};
static_assert(sizeof(ClockClientVfPointsControl) == 9248);
inline constexpr std::uint32_t kClockClientVfPointsControlVersion = 2;

// Structures whose inner fields are filled in as the operations that use them are built; their
// sizes (the largest version's) are fixed now. A smaller older version uses the same storage.
#define ORVEXA_DRIVER_STRUCT(Name, sizeBytes)                   \
    struct Name {                                               \
        std::uint32_t version;                                  \
        std::uint8_t body[(sizeBytes) - sizeof(std::uint32_t)]; \
    };                                                          \
    static_assert(sizeof(Name) == (sizeBytes), #Name " size is fixed")

// Display driver version (version 1).
struct DisplayDriverVersion {
    std::uint32_t version;
    std::uint32_t driverVersion;  // 41071 is release 410.71
    char buildBranch[kDriverTextLength];
    char adapterName[kDriverTextLength];
    std::uint32_t reserved;
};
static_assert(sizeof(DisplayDriverVersion) == 140);
inline constexpr std::uint32_t kDisplayDriverVersionVersion = 1;

// Memory information (version 3), all sizes in KB.
struct MemoryInfo {
    std::uint32_t version;
    std::uint32_t dedicatedKb;
    std::uint32_t availableDedicatedKb;
    std::uint32_t systemKb;
    std::uint32_t sharedSystemKb;
    std::uint32_t currentAvailableDedicatedKb;
    std::uint32_t evictionsSizeKb;
    std::uint32_t evictionCount;
};
static_assert(sizeof(MemoryInfo) == 32);
inline constexpr std::uint32_t kMemoryInfoVersion = 3;

// The GPU information record the main window paints from (version 1).
struct GpuInfoRecord {
    std::uint32_t version;
    std::uint32_t coreCount;
    std::uint32_t shaderUnitCount;
    std::uint32_t ropCount;
    std::uint32_t busType;
    std::uint32_t busId;
    std::uint32_t busSlot;
    std::uint32_t reserved[4];
};
static_assert(sizeof(GpuInfoRecord) == 44);
inline constexpr std::uint32_t kGpuInfoRecordVersion = 1;

// Thermal sensors (version 2): up to three sensors; target 1 is the GPU itself.
inline constexpr std::uint32_t kThermalTargetGpu = 1;
inline constexpr std::int32_t kAllThermalSensors = 15;
struct ThermalSensor {
    std::uint32_t controller;
    std::int32_t defaultMinC;
    std::int32_t defaultMaxC;
    std::int32_t currentC;
    std::uint32_t target;
};
struct ThermalSettings {
    std::uint32_t version;
    std::uint32_t count;
    ThermalSensor sensors[3];
};
static_assert(sizeof(ThermalSettings) == 68);
inline constexpr std::uint32_t kThermalSettingsVersion = 2;

// Performance clock table of older cards (version 2): levels, each with its clock domains.
inline constexpr std::uint32_t kClockDomainGraphics = 0;
inline constexpr std::uint32_t kClockDomainMemory = 4;
inline constexpr std::uint32_t kClockDomainProcessor = 7;
inline constexpr std::size_t kPerfClockLevels = 10;
inline constexpr std::size_t kPerfClockDomains = 32;
struct PerfClockDomain {
    std::uint32_t domain;
    std::uint32_t flags;
    std::uint32_t currentKhz;
    std::uint32_t minKhz;  // the range fields; zero when the domain has no range
    std::uint32_t maxKhz;
    std::uint32_t reserved[3];
};
struct PerfClockLevel {
    std::uint32_t level;
    std::uint32_t flags;  // 0 or 1: level 1 (2D); bit 1: level 3 (3D low); bit 2: level 2 (3D)
    std::uint32_t mode;
    std::uint32_t reserved;
    PerfClockDomain domains[kPerfClockDomains];
};
struct PerfClockTable {
    std::uint32_t version;
    std::uint32_t format;
    std::uint32_t levelCount;
    std::uint32_t domainCount;
    PerfClockLevel levels[kPerfClockLevels];
    std::uint8_t reserved[452];
};
static_assert(sizeof(PerfClockTable) == 10868);
inline constexpr std::uint32_t kPerfClockTableVersion = 2;

// Cooler settings: version 4 entries add the active flag to the 16 words of version 3.
inline constexpr std::size_t kMaxCoolers = 20;
inline constexpr std::uint32_t kAllCoolers = 7;
inline constexpr std::uint32_t kCoolerPolicyManual = 1;
struct CoolerEntryV3 {
    std::uint32_t type;
    std::uint32_t controller;
    std::uint32_t defaultMinLevel;
    std::uint32_t defaultMaxLevel;
    std::uint32_t currentMinLevel;
    std::uint32_t currentMaxLevel;
    std::uint32_t currentLevel;
    std::uint32_t defaultPolicy;
    std::uint32_t currentPolicy;
    std::uint32_t target;
    std::uint32_t controlType;  // 1: the level can be set
    std::uint32_t reserved[5];
};
struct CoolerEntry : CoolerEntryV3 {
    std::uint32_t active;
};
struct CoolerSettings {
    std::uint32_t version;
    std::uint32_t count;
    CoolerEntry coolers[kMaxCoolers];
};
struct CoolerSettingsV3 {
    std::uint32_t version;
    std::uint32_t count;
    CoolerEntryV3 coolers[kMaxCoolers];
};
static_assert(sizeof(CoolerSettings) == 1368);
static_assert(sizeof(CoolerSettingsV3) == 1288);
inline constexpr std::uint32_t kCoolerSettingsVersion = 4;
inline constexpr std::uint32_t kCoolerSettingsOlderVersion = 3;  // CoolerSettingsV3

// Cooler levels to set (version 1): one level and policy per cooler.
struct CoolerLevel {
    std::uint32_t level;
    std::uint32_t policy;
};
struct CoolerLevels {
    std::uint32_t version;
    CoolerLevel levels[kMaxCoolers];
};
static_assert(sizeof(CoolerLevels) == 164);
inline constexpr std::uint32_t kCoolerLevelsVersion = 1;

// Fan capability flags (version 1); bit 0 of flags: an idle fan reports level 0.
struct FanCapability {
    std::uint32_t version;
    std::uint32_t flags;
    std::uint32_t reserved[12];
};
static_assert(sizeof(FanCapability) == 56);
inline constexpr std::uint32_t kFanCapabilityVersion = 1;

// A driver setting read from the base profile (version 1).
struct DriverSettingValue {
    std::uint32_t value;
    std::uint8_t binary[4096];
};
struct DriverSetting {
    std::uint32_t version;
    char16_t name[2048];
    std::uint32_t settingId;
    std::uint32_t settingType;
    std::uint32_t location;
    std::uint32_t isCurrentPredefined;
    std::uint32_t isPredefinedValid;
    DriverSettingValue predefined;
    DriverSettingValue current;
};
static_assert(sizeof(DriverSetting) == 12320);
inline constexpr std::uint32_t kDriverSettingVersion = 1;

// The performance-state voltage table of older cards (version 3): per performance level, its
// flags as in the performance clock table and its voltages in mV. Tables of format 4 keep the
// level's voltage in the second slot, the others in the first.
inline constexpr std::size_t kVoltageTableLevels = 16;
inline constexpr std::size_t kVoltageTableSlots = 4;
struct PstateVoltageLevel {
    std::uint32_t level;
    std::uint32_t flags;  // 0 or 1: level 1 (2D); bit 1: level 3 (3D low); bit 2: level 2 (3D)
    std::uint32_t mode;
    std::uint32_t voltageMv[kVoltageTableSlots];
    std::uint32_t reserved[139];
};
struct PstateVoltageTable {
    std::uint32_t version;
    std::uint32_t format;
    std::uint32_t levelCount;
    std::uint32_t flags;
    std::uint32_t reserved;
    PstateVoltageLevel levels[kVoltageTableLevels];
};
static_assert(sizeof(PstateVoltageTable) == 9364);
inline constexpr std::uint32_t kPstateVoltageTableVersion = 3;

// The call that readies the driver for a voltage table write (version 1). The program always
// passes the same two arguments.
inline constexpr std::uint32_t kVoltageTablePrepareFirst = 2;
inline constexpr std::uint32_t kVoltageTablePrepareSecond = 5;
struct VoltageTablePrepare {
    std::uint32_t version;
    std::uint32_t arguments[2];
};
static_assert(sizeof(VoltageTablePrepare) == 12);
inline constexpr std::uint32_t kVoltageTablePrepareVersion = 1;

ORVEXA_DRIVER_STRUCT(VoltageList, 16588);
inline constexpr std::uint32_t kVoltageListVersion = 1;
ORVEXA_DRIVER_STRUCT(DeviceControl, 16);
inline constexpr std::uint32_t kDeviceControlVersion = 1;
ORVEXA_DRIVER_STRUCT(TimingInput, 32);
ORVEXA_DRIVER_STRUCT(CustomDisplay, 144);
ORVEXA_DRIVER_STRUCT(DpAuxRequest, 112);
ORVEXA_DRIVER_STRUCT(ConnectedDisplayId, 16);
ORVEXA_DRIVER_STRUCT(DisplayIdInfo, 28);
ORVEXA_DRIVER_STRUCT(DisplayIdInfoEx, 152);
ORVEXA_DRIVER_STRUCT(DisplayTimingEntry, 216);
ORVEXA_DRIVER_STRUCT(DisplayQuery, 64);

#undef ORVEXA_DRIVER_STRUCT

// A display timing as the driver computes and accepts it (the service tool's timing record).
struct DisplayTiming {
    std::uint32_t words[22];
};
static_assert(sizeof(DisplayTiming) == 88);

#pragma pack(pop)

}  // namespace orvexa
