/*
 * Reads a GPU's sensors and fills a whole SensorRound from them. Most readers refuse a GPU the
 * table does not hold before any driver call, read into a fresh versioned structure, and write
 * their out value only on success. Fan readings pick their source from the table's fan control
 * kind and slot controllers: the driver's coolers and tachometer, or the slot 0 or slot 1
 * controller. Within a round the fan readings share a RoundAnswers, so each driver question is
 * asked once. The fan mode goes first, since the cooler level it keeps in the table is what the
 * percent reading returns.
 */
#include "gpu/sensors.h"

#include "gpu/driver_struct.h"
#include "gpu/perf_levels.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "gpu/devices/slot0_fan_controller.h"
#include "gpu/devices/slot1_fan_controller.h"
#include "gpu/devices/voltage_controllers.h"
#include "gpu/diagnostics.h"
#include "gpu/vid_table.h"

namespace orvexa {
namespace {

// The cooler index asked for when printing the older settings format.
constexpr std::uint32_t kFirstCooler = 0;
// Bit 0 of the fan coolers information's flags: the newer cooler interface is usable.
constexpr std::uint32_t kSupportedFlag = 0x1;
// Performance states run from 0 to 15, and a driver answer outside that range is refused.
constexpr int kHighestPstate = 15;

// Rail A samples above this many volts are taken again.
constexpr double kRailAReReadAboveV = 0.2;

// Fills a fresh versioned structure through `read` and hands it out only when the read worked.
template <typename T, typename Read>
DriverStatus ReadVersioned(std::uint32_t version, T& out, Read&& read) {
    // `out` stays untouched on failure, so a partly filled answer never reaches the caller.
    auto fresh = std::make_unique<T>(ZeroedDriverStruct<T>(version));
    const DriverStatus result = read(fresh.get());
    if (result == status::kOk) {
        out = *fresh;
    }
    return result;
}

// Format 4 tables have two extra cases keyed on the entry's mode; everything else falls through to
// LevelFromFlags.
int CurrentLevel(const PerfClockTable& table, const PerfClockLevel& entry) {
    if (table.format == 4) {
        // In a format 4 table, flags with bit 2 and mode 3 give level 2.
        if ((entry.flags & 0x4) != 0 && entry.mode == 3) {
            return 2;
        }
        // Flags with bit 0 or bit 2 and mode 2 give 4, a value LevelFromFlags never returns.
        // Format 4, flags 0x4, mode 2 gives 4, while flags 0x4, mode 3 has already matched the
        // case above.
        if ((entry.flags & 0x5) != 0 && entry.mode == 2) {
            return 4;
        }
    }
    return LevelFromFlags(entry.flags);
}

// What one round of readings has already asked, for the readings of the same round that need
// the same answer: the cooler settings, the tachometer, the slot-1 level and the slot-0 control
// register do not change within a round. A reading taken on its own starts with nothing asked.
struct RoundAnswers {
    // Each answer is filled by the first reading that needs it and is empty at the start of a
    // round.
    std::optional<KeptAnswer<CoolerSettings>> coolerSettings;
    std::optional<KeptAnswer<int>> tachometer;
    std::optional<KeptAnswer<int>> slot1LevelPercent;
    std::optional<DriverStatus> slot0Control;  // only its status matters to the target reading
};

// `read` leaves its out value alone on failure, and so does every later answer from `kept`.
template <typename T, typename Read>
DriverStatus AskOnce(std::optional<KeptAnswer<T>>& kept, T& out, Read&& read) {
    // The first call reads and keeps the answer, failure included; later calls in the round return
    // that same status without asking again.
    if (!kept) {
        KeptAnswer<T> answer;
        answer.status = read(answer.value);
        kept = answer;
    }
    if (kept->status == status::kOk) {
        out = kept->value;
    }
    return kept->status;
}

// A card without an interface stays without it; any other failure may pass.
bool IsDefiniteAnswer(DriverStatus result) {
    // Only these answers are kept for the enumeration; any other failure is asked again next time.
    return result == status::kOk || result == status::kNotSupported;
}

}  // namespace

// --- clocks and temperature ----------------------------------------------------------------

DriverStatus ReadCurrentClocks(GpuTable& table, GpuIndex gpu, CurrentClocks& clocks) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    PerfClockTable perfTable;
    const DriverStatus result =
        ReadVersioned(kPerfClockTableVersion, perfTable, [&](PerfClockTable* fresh) {
            return table.Api().GetPerfClockTable(table.Record(gpu).handle, 0xFFFFFFFFu, fresh);
        });
    if (result != status::kOk) {
        return result;
    }
    // A table without levels gives this status rather than kOk with no level.
    if (perfTable.levelCount == 0) {
        return status::kExpectedPhysicalGpuHandle;
    }
    // The driver lists the level the GPU runs at now first.
    const PerfClockLevel& entry = perfTable.levels[0];
    CurrentClocks read;
    read.level = CurrentLevel(perfTable, entry);
    // Capped at kPerfClockDomains. Domains outside the three known ones are skipped, and a known
    // domain missing from the entry leaves its clock at CurrentClocks' default.
    const std::uint32_t domains = std::min<std::uint32_t>(perfTable.domainCount, kPerfClockDomains);
    for (std::uint32_t d = 0; d < domains; ++d) {
        const PerfClockDomain& domain = entry.domains[d];
        if (domain.domain == kClockDomainGraphics) {
            read.graphicsKhz = domain.currentKhz;
        } else if (domain.domain == kClockDomainProcessor) {
            read.processorKhz = domain.currentKhz;
        } else if (domain.domain == kClockDomainMemory) {
            read.memoryKhz = domain.currentKhz;
        }
    }
    // The clocks are handed out before the VID setup, whose status cannot change this reading's
    // result.
    clocks = read;
    // Only with a slot 2 VID controller and a known level; level 0 (no level) sets nothing up.
    if (table.SlotPresent(gpu, kSlot2VidController) && read.level != 0) {
        IgnoreStatus(VidController(table, gpu).SetUpLevel(read.level),
                     "the clocks are read; the next reading sets the register up");
    }
    return status::kOk;
}

DriverStatus ReadAllClockFrequencies(GpuTable& table, GpuIndex gpu, AllClockFrequencies& clocks) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    return ReadVersioned(kAllClockFrequenciesVersion, clocks, [&](AllClockFrequencies* fresh) {
        // Set after the zeroing and before the call, so the driver is asked for the current
        // clocks.
        fresh->clockType = kClockTypeCurrent;
        return table.Api().GetAllClockFrequencies(table.Record(gpu).handle, fresh);
    });
}

DriverStatus ReadGpuTemperature(GpuTable& table, GpuIndex gpu, int& celsius) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    ThermalSettings thermal;
    const DriverStatus result =
        ReadVersioned(kThermalSettingsVersion, thermal, [&](ThermalSettings* fresh) {
            return table.Api().GetThermalSettings(table.Record(gpu).handle, kAllThermalSensors,
                                                  fresh);
        });
    if (result != status::kOk) {
        return result;
    }
    // At most three sensors are examined, and the first whose target is the GPU gives the value.
    const std::uint32_t count = std::min<std::uint32_t>(thermal.count, 3);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (thermal.sensors[i].target == kThermalTargetGpu) {
            celsius = thermal.sensors[i].currentC;
            return status::kOk;
        }
    }
    // With no GPU sensor, `celsius` becomes -1 and the result is kError; this is the only path
    // here that writes `celsius` on failure.
    celsius = -1;
    return status::kError;
}

// --- coolers -----------------------------------------------------------------------------------

int FirstControllableCooler(const CoolerSettings& settings) {
    // Returns the index of the first cooler with control type 1, searching within the count capped
    // at kMaxCoolers, or -1 when there is none.
    const std::uint32_t count = std::min<std::uint32_t>(settings.count, kMaxCoolers);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (settings.coolers[i].controlType == 1) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

DriverStatus ReadCoolerSettings(GpuTable& table, GpuIndex gpu, CoolerSettings& settings) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    GpuRecord& record = table.Record(gpu);
    CoolerSettings read;
    const DriverStatus result =
        ReadVersioned(kCoolerSettingsVersion, read, [&](CoolerSettings* fresh) {
            return table.Api().GetCoolerSettings(record.handle, kAllCoolers, fresh);
        });
    if (result != status::kOk) {
        return result;
    }
    // Refused before anything is kept, so an oversized count never reaches the table or the
    // caller.
    if (read.count > kMaxCoolers) {
        return status::kError;  // more coolers than the structure holds: not a settings table
    }
    settings = read;
    // Each successful read replaces the settings the table keeps.
    table.KeepCoolerSettings(gpu, read);
    // A count of zero marks the record, and ReadFanModeOnce then refuses the GPU with kError.
    if (read.count == 0) {
        record.SetFanKind(FanControlKind::NoControllableCooler);
    }
    return status::kOk;
}

// Version 3 entries are shorter; the driver fills only the version-3 part of the storage.
DriverStatus PrintCoolerSettings(GpuTable& table, GpuIndex gpu) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    CoolerSettings storage;
    const DriverStatus result =
        ReadVersioned(kCoolerSettingsOlderVersion, storage, [&](CoolerSettings* fresh) {
            // The version carries the version-3 size, so the driver fills only that much of the
            // larger storage.
            fresh->version =
                MakeStructVersion(sizeof(CoolerSettingsV3), kCoolerSettingsOlderVersion);
            return table.Api().GetCoolerSettings(table.Record(gpu).handle, kFirstCooler, fresh);
        });
    if (result != status::kOk) {
        return result;
    }
    CoolerSettingsV3 older;
    // The version-3 layout is copied out of the first bytes of the storage.
    std::memcpy(&older, &storage, sizeof(older));
    if (older.count > kMaxCoolers) {
        return status::kError;
    }
    // Prints level, minimum and maximum in percent for each cooler, up to the count checked above.
    for (std::uint32_t i = 0; i < older.count; ++i) {
        const CoolerEntryV3& cooler = older.coolers[i];
        PrintDiagnostic("cooler[%d].speed   = %d %% [%d .. %d]\n", static_cast<int>(i),
                        static_cast<int>(cooler.currentLevel),
                        static_cast<int>(cooler.currentMinLevel),
                        static_cast<int>(cooler.currentMaxLevel));
    }
    return status::kOk;
}

namespace {

// The information is the card's for good: asked once per enumeration, unless the read failed.
DriverStatus ReadFanCoolersInfo(GpuTable& table, GpuIndex gpu, FanCoolersInfo& info) {
    // A copy of what the table kept, or nothing when this enumeration has no answer yet.
    std::optional<KeptAnswer<FanCoolersInfo>> kept = table.FanCoolersInfoCopy(gpu);
    if (!kept) {
        KeptAnswer<FanCoolersInfo> answer;
        answer.status =
            ReadVersioned(kFanCoolersInfoVersion, answer.value, [&](FanCoolersInfo* fresh) {
                return table.Api().GetFanCoolersInfo(table.Record(gpu).handle, fresh);
            });
        // A count beyond the structure is returned as kError and is neither kept nor handed out.
        if (answer.status == status::kOk && answer.value.count > kMaxFanCoolers) {
            return status::kError;  // more coolers than the structure holds: not an answer
        }
        if (IsDefiniteAnswer(answer.status)) {
            // OK and not-supported answers are kept; other failures are asked again on the next
            // call.
            table.KeepFanCoolersInfo(gpu, answer);
        }
        kept = answer;
    }
    if (kept->status == status::kOk) {
        info = kept->value;
    }
    return kept->status;
}

}  // namespace

FanCoolersResult ReadFanCoolers(GpuTable& table, GpuIndex gpu, FanCoolersInfo& info,
                                FanCoolersStatus& coolers) {
    if (!table.Contains(gpu)) {
        return FanCoolersResult::Failed;
    }
    const PhysicalGpuHandle handle = table.Record(gpu).handle;
    FanCoolersInfo readInfo;
    const DriverStatus infoResult = ReadFanCoolersInfo(table, gpu, readInfo);
    // A driver that does not support the call and a clear supported bit both give NotSupported;
    // other failures give Failed.
    if (infoResult == status::kNotSupported) {
        return FanCoolersResult::NotSupported;  // a card without the newer interface
    }
    if (infoResult != status::kOk) {
        return FanCoolersResult::Failed;
    }
    if ((readInfo.flags & kSupportedFlag) == 0) {
        return FanCoolersResult::NotSupported;
    }
    FanCoolersStatus readStatus;
    // The status is read on every call and never kept.
    const DriverStatus statusResult = ReadVersioned(
        kFanCoolersStatusVersion, readStatus,
        [&](FanCoolersStatus* fresh) { return table.Api().GetFanCoolersStatus(handle, fresh); });
    // The outputs are written only when both the information and the status are usable.
    if (statusResult != status::kOk || readStatus.count > kMaxFanCoolers) {
        return FanCoolersResult::Failed;
    }
    info = readInfo;
    coolers = readStatus;
    return FanCoolersResult::Read;
}

// Id 0 prints as "UNKNOWN"; other ids count from zero, so 1 is "COOLER_0" and 3 is "COOLER_2".
std::string FanCoolerName(std::uint32_t coolerId) {
    return coolerId == 0 ? "UNKNOWN" : "COOLER_" + std::to_string(coolerId - 1);
}

// --- fan mode ----------------------------------------------------------------------------------

namespace {

DriverStatus ReadCoolerSettingsOnce(GpuTable& table, GpuIndex gpu, CoolerSettings& settings,
                                    RoundAnswers& answers) {
    // Goes through ReadCoolerSettings, so the first answer of a round also updates the settings
    // the table keeps.
    return AskOnce(answers.coolerSettings, settings,
                   [&](CoolerSettings& read) { return ReadCoolerSettings(table, gpu, read); });
}

// Whether the driver reports a standing fan's level as 0: the card's for good, so asked once per
// enumeration, unless the read failed.
bool IdleLevelReadsZero(GpuTable& table, GpuIndex gpu) {
    // A copy of the kept answer, or nothing when this enumeration has none yet.
    std::optional<KeptAnswer<FanCapability>> kept = table.FanCapabilityCopy(gpu);
    if (!kept) {
        // Starts as kError with a zeroed versioned structure, then takes the driver's answer.
        KeptAnswer<FanCapability> answer{status::kError,
                                         ZeroedDriverStruct<FanCapability>(kFanCapabilityVersion)};
        answer.status = table.Api().GetFanCapability(table.Record(gpu).handle, &answer.value);
        if (IsDefiniteAnswer(answer.status)) {
            table.KeepFanCapability(gpu, answer);
        }
        kept = answer;
    }
    // True only when the driver answered and bit 0 of its flags is set.
    return kept->status == status::kOk && (kept->value.flags & 0x1) != 0;
}

DriverStatus ReadDriverFanMode(GpuTable& table, GpuIndex gpu, FanMode& mode,
                               RoundAnswers& answers) {
    GpuRecord& record = table.Record(gpu);
    // For this kind the wait happens on every call, even when the settings are already in
    // `answers`.
    if (record.FanKind() == FanControlKind::OnCardController) {
        table.Sleeper().SleepFor(std::chrono::milliseconds(20));
    }
    CoolerSettings settings{};
    const DriverStatus result = ReadCoolerSettingsOnce(table, gpu, settings, answers);
    const int cooler = result == status::kOk ? FirstControllableCooler(settings) : -1;
    // Without a controllable cooler the kept level is -1, so a later percent reading fails. A good
    // read then gives kNotSupported, and a failed one gives its own status.
    if (cooler < 0) {
        table.KeepCoolerLevel(gpu, -1);
        return result == status::kOk ? status::kNotSupported : result;
    }
    const CoolerEntry& entry = settings.coolers[cooler];
    // Only the manual policy counts as manual; every other policy counts as automatic.
    mode = entry.currentPolicy == kCoolerPolicyManual ? FanMode::Manual : FanMode::Automatic;
    // A standing fan counts as 0 only when the driver reports standing fans that way and the entry
    // is inactive.
    const bool stopped = IdleLevelReadsZero(table, gpu) && entry.active == 0;
    // Levels above 100 are kept as -1, so a reported 250 makes the percent reading fail rather
    // than show 250.
    const bool plausible = entry.currentLevel <= 100;
    table.KeepCoolerLevel(gpu, stopped     ? 0
                               : plausible ? static_cast<std::int32_t>(entry.currentLevel)
                                           : -1);
    return status::kOk;
}

DriverStatus ReadFanModeOnce(GpuTable& table, GpuIndex gpu, FanMode& mode, RoundAnswers& answers) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // The kind is checked before the slots, so a GPU without a controllable cooler is refused even
    // if it has slot controllers.
    const FanControlKind kind = table.FanKind(gpu);
    if (kind == FanControlKind::NoControllableCooler) {
        return status::kError;
    }
    // A slot 0 controller without a slot 3 one takes precedence over the kind, and its control
    // register status is recorded for the target reading of the same round.
    if (table.SlotPresent(gpu, kSlot0FanController) && !table.SlotPresent(gpu, kSlot3Controller)) {
        bool manual = false;
        const DriverStatus result = Slot0FanController(table, gpu).ReadManual(manual);
        answers.slot0Control = result;
        if (result == status::kOk) {
            mode = manual ? FanMode::Manual : FanMode::Automatic;
        }
        return result;
    }
    // The F kind reads the mode from the slot 1 controller.
    if (kind == FanControlKind::OnCardControllerF) {
        bool manual = false;
        const DriverStatus result = Slot1FanController(table, gpu).ReadManual(manual);
        if (result == status::kOk) {
            mode = manual ? FanMode::Manual : FanMode::Automatic;
        }
        return result;
    }
    // All other kinds read the driver's cooler settings, which also keeps the cooler level in the
    // table.
    return ReadDriverFanMode(table, gpu, mode, answers);
}

}  // namespace

DriverStatus ReadFanMode(GpuTable& table, GpuIndex gpu, FanMode& mode) {
    // A reading taken on its own shares no answers with any other.
    RoundAnswers nothingAsked;
    return ReadFanModeOnce(table, gpu, mode, nothingAsked);
}

DriverStatus ReadFanLevelRange(const GpuTable& table, GpuIndex gpu, FanLevelRange& range) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // No driver call is made: the range is the limits the table holds for the GPU.
    const FanLevels levels = table.FanLevelsOf(gpu);
    range = {levels.minimum, levels.maximum};
    return status::kOk;
}

// --- fan speed ---------------------------------------------------------------------------------

DriverStatus ReadFanTachometer(GpuTable& table, GpuIndex gpu, int& rpm) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    std::uint32_t read = 0;
    const DriverStatus result = table.Api().GetTachReading(table.Record(gpu).handle, &read);
    if (result != status::kOk) {
        return result;
    }
    // A count that does not fit in an int is refused rather than wrapped.
    if (read > INT_MAX) {
        return status::kError;
    }
    rpm = static_cast<int>(read);
    return status::kOk;
}

// A live read, in which any failure, including a GPU the table lacks, counts as unavailable.
bool FanTachometerAvailable(GpuTable& table, GpuIndex gpu) {
    int rpm = 0;
    return ReadFanTachometer(table, gpu, rpm) == status::kOk;
}

namespace {

DriverStatus ReadFanTachometerOnce(GpuTable& table, GpuIndex gpu, int& rpm, RoundAnswers& answers) {
    return AskOnce(answers.tachometer, rpm,
                   [&](int& read) { return ReadFanTachometer(table, gpu, read); });
}

bool HasTachometerEcho(const GpuTable& table, GpuIndex gpu) {
    // One bit of the record's atomic flag word.
    return (table.Record(gpu).identity.flagWord.load() & kFlagTachometerEcho) != 0;
}

DriverStatus ReadOnCardFanSpeed(GpuTable& table, GpuIndex gpu, FanUnit unit, int& value,
                                RoundAnswers& answers) {
    Slot1FanController controller(table, gpu);
    // With the echo, revolutions come from the controller's echo on each call; otherwise both
    // units get the level percent, asked once per round.
    if (unit == FanUnit::Rpm && HasTachometerEcho(table, gpu)) {
        return controller.ReadEchoRpm(value);
    }
    return AskOnce(answers.slot1LevelPercent, value,
                   [&](int& read) { return controller.ReadLevelPercent(read); });
}

DriverStatus ReadDriverFanSpeed(GpuTable& table, GpuIndex gpu, FanUnit unit, int& value,
                                RoundAnswers& answers) {
    // Revolutions come from the driver's tachometer, asked once per round.
    if (unit == FanUnit::Rpm) {
        return ReadFanTachometerOnce(table, gpu, value, answers);
    }
    // Percent is the level the last driver fan mode reading kept, or -1 when it kept none.
    const std::int32_t level = table.CoolerLevelPercent(gpu);
    if (level < 0) {
        return status::kError;
    }
    value = level;
    return status::kOk;
}

// The controller reads its control register ahead of the target; the fan mode reading of the
// same round has read it already, and its failure is the target reading's failure too.
DriverStatus ReadSlot0TargetRpm(GpuTable& table, GpuIndex gpu, int& rpm,
                                const RoundAnswers& answers) {
    Slot0FanController controller(table, gpu);
    // When the mode was not read this round, the controller reads its control register and the
    // target itself.
    if (!answers.slot0Control) {
        return controller.ReadTargetRpm(rpm);
    }
    // If the mode reading's control register read failed, this reading fails too, without a second
    // attempt.
    if (*answers.slot0Control != status::kOk) {
        return *answers.slot0Control;
    }
    return controller.ReadTargetRegistersRpm(rpm);
}

DriverStatus ReadFanSpeedOnce(GpuTable& table, GpuIndex gpu, FanUnit unit, int& value,
                              RoundAnswers& answers) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // Kinds not listed, including no controllable cooler, give kNotSupported.
    switch (table.FanKind(gpu)) {
        case FanControlKind::DriverCooler:
            return ReadDriverFanSpeed(table, gpu, unit, value, answers);
        case FanControlKind::OnCardController:
        case FanControlKind::OnCardControllerF:
            return ReadOnCardFanSpeed(table, gpu, unit, value, answers);
        case FanControlKind::Slot0Controller:
            // Slot 0 gives revolutions in both units: the tachometer for Rpm and the target for
            // Percent.
            return unit == FanUnit::Rpm ? Slot0FanController(table, gpu).ReadTachometerRpm(value)
                                        : ReadSlot0TargetRpm(table, gpu, value, answers);
        default:
            return status::kNotSupported;
    }
}

}  // namespace

DriverStatus ReadFanSpeed(GpuTable& table, GpuIndex gpu, FanUnit unit, int& value) {
    RoundAnswers nothingAsked;
    return ReadFanSpeedOnce(table, gpu, unit, value, nothingAsked);
}

// Gives the unit of what ReadFanSpeed returns for `asked`. On-card controllers give percent unless
// revolutions are asked for and echoed, and slot 0 always gives revolutions.
FanUnit FanSpeedUnit(const GpuTable& table, GpuIndex gpu, FanUnit asked) {
    switch (table.FanKind(gpu)) {
        case FanControlKind::OnCardController:
        case FanControlKind::OnCardControllerF:
            return asked == FanUnit::Rpm && HasTachometerEcho(table, gpu) ? FanUnit::Rpm
                                                                          : FanUnit::Percent;
        case FanControlKind::Slot0Controller:
            return FanUnit::Rpm;
        default:
            return asked;
    }
}

// --- voltages, utilisation, power, performance state -------------------------------------------

DriverStatus ReadCoreVoltageRail(GpuTable& table, GpuIndex gpu, std::uint32_t& microvolts) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    VoltageRailStatus rails;
    const DriverStatus result =
        ReadVersioned(kVoltageRailStatusVersion, rails, [&](VoltageRailStatus* fresh) {
            return table.Api().GetVoltageRailStatus(table.Record(gpu).handle, fresh);
        });
    if (result != status::kOk) {
        return result;
    }
    // A count of 0, or more than the array holds, is refused; the first rail's value is the
    // reading.
    if (rails.count == 0 || rails.count > std::size(rails.voltageUv)) {
        return status::kError;
    }
    microvolts = rails.voltageUv[0];
    return status::kOk;
}

namespace {

const char* VoltageDomainName(std::uint32_t domainId) {
    // Domain 0 prints as the core voltage, and any other id prints as UNKNOWN.
    return domainId == 0 ? "CORE VOLTAGE" : "UNKNOWN";
}

void PrintVoltageDomains(const VoltageDomainStatus& domains) {
    PrintDiagnostic("Current Voltages:\n");
    // The loop is bounded by the caller's check of the count against the array.
    for (std::uint32_t i = 0; i < domains.count; ++i) {
        PrintDiagnostic("  Domain[%d] : %s\n", static_cast<int>(i),
                        VoltageDomainName(domains.domains[i].domainId));
        PrintDiagnostic("Current voltage (in uV) is %d\n",
                        static_cast<int>(domains.domains[i].voltageUv));
    }
}

}  // namespace

DriverStatus ReadVoltageDomains(GpuTable& table, GpuIndex gpu, std::uint32_t& microvolts,
                                Diagnostics diagnostics) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    VoltageDomainStatus domains;
    const DriverStatus result =
        ReadVersioned(kVoltageDomainStatusVersion, domains, [&](VoltageDomainStatus* fresh) {
            return table.Api().GetVoltageDomainStatus(table.Record(gpu).handle, fresh);
        });
    if (result != status::kOk) {
        return result;
    }
    // The same refusal for an empty or oversized count, made before anything is printed.
    if (domains.count == 0 || domains.count > std::size(domains.domains)) {
        return status::kError;
    }
    // Printing is chosen per call; the sensor round reads quietly.
    if (diagnostics == Diagnostics::Print) {
        PrintVoltageDomains(domains);
    }
    // The first domain's value is the reading.
    microvolts = domains.domains[0].voltageUv;
    return status::kOk;
}

DriverStatus ReadUtilisation(GpuTable& table, GpuIndex gpu, DynamicPstatesInfo& utilisation) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    return ReadVersioned(kDynamicPstatesInfoVersion, utilisation, [&](DynamicPstatesInfo* fresh) {
        return table.Api().GetDynamicPstatesInfo(table.Record(gpu).handle, fresh);
    });
}

DriverStatus ReadPowerStatus(GpuTable& table, GpuIndex gpu, PowerPoliciesStatus& power) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    PowerPoliciesStatus read;
    const DriverStatus result =
        ReadVersioned(kPowerPoliciesStatusVersion, read, [&](PowerPoliciesStatus* fresh) {
            return table.Api().GetPowerPoliciesStatus(table.Record(gpu).handle, fresh);
        });
    if (result != status::kOk) {
        return result;
    }
    // A count beyond kMaxPowerPolicies is refused, and `power` is left alone.
    if (read.count > kMaxPowerPolicies) {
        return status::kError;
    }
    power = read;
    return status::kOk;
}

DriverStatus ReadCurrentPerformanceState(GpuTable& table, GpuIndex gpu, int& pstate) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // Starts at -1, so an answer the driver reports as good but does not write is refused by the
    // range check.
    std::int32_t read = -1;
    const DriverStatus result = table.Api().GetCurrentPstate(table.Record(gpu).handle, &read);
    if (result != status::kOk) {
        return result;
    }
    if (read < 0 || read > kHighestPstate) {
        return status::kError;
    }
    pstate = read;
    return status::kOk;
}

// --- on-card monitors --------------------------------------------------------------------------

namespace {

// The VID controller's selected register holds the code the GPU runs at now.
DriverStatus ReadVidControllerVolts(GpuTable& table, GpuIndex gpu, float& volts) {
    int code = 0;
    const DriverStatus result = VidController(table, gpu).ReadRunningCode(code);
    if (result != status::kOk) {
        return result;
    }
    const std::optional<double> millivolts = VidToMillivolts(code);
    // A code without a known voltage gives kNotSupported.
    if (!millivolts) {
        return status::kNotSupported;
    }
    // Millivolts to volts.
    volts = static_cast<float>(*millivolts / 1000.0);
    return status::kOk;
}

// Rail A's last good value per GPU, for a failed read to fall back on. Keyed by the record and
// its driver handle, so a table built anew (or a GPU enumerated anew) starts without one.
class RailAMemory {
  public:
    std::optional<float> Get(const GpuRecord& record) {
        const std::lock_guard lock(lock_);
        const auto found = values_.find(&record);
        // A value stored for the same address under another handle counts as none.
        if (found == values_.end() || found->second.handle != record.handle) {
            return std::nullopt;
        }
        return found->second.volts;
    }
    void Set(const GpuRecord& record, float volts) {
        // Locked because one memory serves every caller of ReadRailA.
        const std::lock_guard lock(lock_);
        values_[&record] = {record.handle, volts};
    }

  private:
    struct Entry {
        PhysicalGpuHandle handle;
        float volts;
    };
    std::mutex lock_;
    // Entries are never removed; an address stored again replaces its old entry.
    std::map<const GpuRecord*, Entry> values_;
};

RailAMemory& LastGoodRailA() {
    // Built on first use and shared for the rest of the process.
    static RailAMemory memory;
    return memory;
}

}  // namespace

DriverStatus ReadBoardVoltage(GpuTable& table, GpuIndex gpu, float& volts) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // The VID controller takes precedence over slot 0; with neither, the result is kNotSupported.
    if (table.SlotPresent(gpu, kSlot2VidController)) {
        return ReadVidControllerVolts(table, gpu, volts);
    }
    if (table.SlotPresent(gpu, kSlot0FanController)) {
        return Slot0FanController(table, gpu).ReadBoardVolts(volts);
    }
    return status::kNotSupported;
}

// The monitor settles after a conversion, so a sample above 0.2 V is taken again, a few times at
// most; the last sample that came is the reading.
DriverStatus ReadRailA(GpuTable& table, GpuIndex gpu, float& volts) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    if (!table.SlotPresent(gpu, kSlot0FanController)) {
        return status::kNotSupported;
    }
    Slot0FanController controller(table, gpu);
    float sample = 0;
    DriverStatus result = controller.ReadRailAVolts(sample);
    // Takes up to kRailAMaxReReads more samples while the last one is above 0.2 V, so samples 0.9
    // then 0.15 stop at 0.15. A failed re-read stops the loop with the last good sample and leaves
    // the status unchanged.
    for (int reReads = 0;
         result == status::kOk && sample > kRailAReReadAboveV && reReads < kRailAMaxReReads;
         ++reReads) {
        float again = 0;
        if (controller.ReadRailAVolts(again) != status::kOk) {
            break;
        }
        sample = again;
    }
    const GpuRecord& record = table.Record(gpu);
    // Only a failed first sample fails the reading. `volts` then gets the last good value if there
    // is one, but the failure is still returned.
    if (result != status::kOk) {
        if (const auto lastGood = LastGoodRailA().Get(record)) {
            volts = *lastGood;
        }
        return result;
    }
    // Each good reading becomes the fallback for later failures.
    LastGoodRailA().Set(record, sample);
    volts = sample;
    return status::kOk;
}

DriverStatus ReadRailB(GpuTable& table, GpuIndex gpu, float& volts) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    if (!table.SlotPresent(gpu, kSlot0FanController)) {
        return status::kNotSupported;
    }
    return Slot0FanController(table, gpu).ReadRailBVolts(volts);
}

// --- one round ---------------------------------------------------------------------------------

namespace {

template <typename T, typename Read>
void Take(SensorValue<T>& reading, Read&& read) {
    // The status is always stored, and the value only as far as the reader writes it.
    reading.status = read(reading.value);
}

// Each answer is asked once: a later reading of the round that needs it takes it as it came.
void ReadFanSensors(GpuTable& table, GpuIndex gpu, SensorRound& round) {
    // One set of answers serves the whole fan group.
    RoundAnswers answers;
    // Read first, so the slot 0 control status and the kept cooler level exist for the readings
    // below.
    Take(round.fanMode, [&](FanMode& v) { return ReadFanModeOnce(table, gpu, v, answers); });
    Take(round.fanLevel,
         [&](int& v) { return ReadFanSpeedOnce(table, gpu, FanUnit::Percent, v, answers); });
    // Each speed's unit is recorded next to it, since the kind can turn a percent request into
    // revolutions.
    round.fanLevelUnit = FanSpeedUnit(table, gpu, FanUnit::Percent);
    Take(round.fanSpeed,
         [&](int& v) { return ReadFanSpeedOnce(table, gpu, FanUnit::Rpm, v, answers); });
    round.fanSpeedUnit = FanSpeedUnit(table, gpu, FanUnit::Rpm);
    // On a driver-cooler GPU the Rpm speed above has already asked the tachometer, so this takes
    // that answer.
    Take(round.tachometerRpm,
         [&](int& v) { return ReadFanTachometerOnce(table, gpu, v, answers); });
    Take(round.fanLevelRange, [&](FanLevelRange& v) { return ReadFanLevelRange(table, gpu, v); });
    // Kept outside the shared answers: the information is kept per enumeration, and the status is
    // read anew.
    round.fanCoolersResult = ReadFanCoolers(table, gpu, round.fanCoolersInfo, round.fanCoolers);
    // Reuses the settings the fan mode asked for, if it asked.
    Take(round.coolerSettings,
         [&](CoolerSettings& v) { return ReadCoolerSettingsOnce(table, gpu, v, answers); });
}

void ReadVoltageSensors(GpuTable& table, GpuIndex gpu, SensorRound& round) {
    Take(round.coreRailUv, [&](std::uint32_t& v) { return ReadCoreVoltageRail(table, gpu, v); });
    Take(round.coreDomainUv,
         [&](std::uint32_t& v) { return ReadVoltageDomains(table, gpu, v, Diagnostics::Quiet); });
    Take(round.boardVolts, [&](float& v) { return ReadBoardVoltage(table, gpu, v); });
    Take(round.railAVolts, [&](float& v) { return ReadRailA(table, gpu, v); });
    Take(round.railBVolts, [&](float& v) { return ReadRailB(table, gpu, v); });
}

}  // namespace

void ReadSensorRound(GpuTable& table, GpuIndex gpu, SensorRound& round) {
    // Reset first, so nothing from a previous round survives a failed reading.
    round = SensorRound{};
    // Clocks are read first; this reading may also set the VID controller up for the level it
    // found.
    Take(round.clocks, [&](CurrentClocks& v) { return ReadCurrentClocks(table, gpu, v); });
    Take(round.allClocks,
         [&](AllClockFrequencies& v) { return ReadAllClockFrequencies(table, gpu, v); });
    Take(round.temperatureC, [&](int& v) { return ReadGpuTemperature(table, gpu, v); });
    ReadFanSensors(table, gpu, round);
    ReadVoltageSensors(table, gpu, round);
    Take(round.utilisation, [&](DynamicPstatesInfo& v) { return ReadUtilisation(table, gpu, v); });
    Take(round.power, [&](PowerPoliciesStatus& v) { return ReadPowerStatus(table, gpu, v); });
    Take(round.performanceState,
         [&](int& v) { return ReadCurrentPerformanceState(table, gpu, v); });
}

}  // namespace orvexa
