/*
 * Reads and writes a GPU's clock offsets, voltages, clock locks and frequency curve through the
 * driver API reached via GpuTable, and turns what it reads into the main window's control ranges.
 * Each operation checks the GPU index, builds a versioned driver structure with NewDriverStruct,
 * makes one or more driver calls and prints a diagnostic line. Reads that feed the window store
 * their results in the table's shared curve state through UpdateCurveState. ReadClockControlRanges
 * therefore resets that state, runs the lock, curve-control, curve-info and percent reads, and
 * then takes one snapshot. Performance-state deltas and the voltage table supply the remaining
 * ranges.
 */
#include "gpu/clock_control.h"

#include "gpu/driver_struct.h"
#include "gpu/perf_levels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "gpu/diagnostics.h"

namespace orvexa {
namespace {

// The structures' versions as the driver types keep them, by what this file does with them.
constexpr std::uint32_t kPstates20ReadVersion = kPerfStates20ReadVersion;
// ReadPstates20 retries with this version when the driver rejects the newer read structure.
constexpr std::uint32_t kPstates20OlderReadVersion = kPerfStates20OlderVersion;
// Clock and base-voltage writes use the older layout, sized by kPerfStates20V1Size.
constexpr std::uint32_t kPstates20ClockWriteVersion = kPerfStates20OlderVersion;
// Over-voltage writes need the version whose structure carries the over-voltage entries.
constexpr std::uint32_t kPstates20OverVoltageWriteVersion = kPerfStates20OverVoltageVersion;
constexpr std::uint32_t kCurveInfoVersion = kClockClientVfPointsInfoVersion;
constexpr std::uint32_t kCurveControlVersion = kClockClientVfPointsControlVersion;
constexpr std::uint32_t kVoltageTableVersion = kPstateVoltageTableVersion;
// Passed as the flags of a performance clock table read to ask for every level. ReadLevelClocks
// then reads again with a single entry index.
constexpr std::uint32_t kAllLevels = 0xFFFFFFFFu;
constexpr std::uint32_t kP0 = 0;
constexpr std::uint32_t kCoreVoltageDomain = 0;
constexpr std::uint32_t kMaxOverVoltagePercent = 100;
// Curve point masks are arrays of 32-bit words: point 37 is bit 5 of word 1.
constexpr std::size_t kMaskBitsPerWord = 32;
// The curve's clock domains sit at their clock domain ids; the two words after a domain's point
// indexes carry its frequency delta minimum and maximum in kHz (signed).
constexpr std::size_t kDomainDeltaMinWord = 0;
constexpr std::size_t kDomainDeltaMaxWord = 1;
// Over-voltage offsets of this size or less are not worth a control.
constexpr std::int32_t kSmallestOverVoltageUv = 50'000;
// Widens an over-voltage range by half a millivolt each way before the division to mV: a minimum
// of -37,500 uV and a maximum of 37,500 uV become -38 and 38 mV.
constexpr std::int32_t kHalfMillivoltStepUv = 500;
// Divisor from a locked voltage in uV to the voltage-lock control's value: 1,050,000 uV shows as
// 105.
constexpr int kVoltageLockStepUv = 10'000;

namespace text {
// Success lines printed by Report, one per kind of write; a failure prints the driver status
// instead.
constexpr const char* kGraphicsSet = "GRAPHIC CLK change call succeeded\n";
constexpr const char* kMemorySet = "MEMORY CLK change call succeeded\n";
constexpr const char* kCoreVoltageSet = "CORE voltage change call succeeded\n";
constexpr const char* kOverVoltageSet = "OV call succeeded\n";
constexpr const char* kPercentSet = "Percentage OV call succeeded\n";
constexpr const char* kPercentInfo = "Over-voltage info:\n";
// Failure prefixes are followed by the numeric status and a newline, as PrintFailure builds them.
constexpr const char* kPercentFailed = "getPercentOV API call failed with error ";
constexpr const char* kVoltLockSet = "Volt lock call succeeded\n";
constexpr const char* kInvalidFreqType = "Invalid freq type returned\n";
constexpr const char* kInvalidVoltType = "Invalid volt type returned\n";
constexpr const char* kClientClkInfoFailed = "Could not query CLIENT_CLK_INFO - failed with error ";
constexpr const char* kDomainsInfoFailed =
    "NvAPI_GPU_ClockClientClkDomainsGetInfo API call failed with error ";
constexpr const char* kPointsInfoFailed =
    "NvAPI_GPU_ClockClientClkVfPointsGetInfo API call failed with error ";
constexpr const char* kControlGetFailed =
    "NvAPI_GPU_ClockClientClkVfPointsGetControl API call failed with error ";
constexpr const char* kControlSetFailed =
    "NvAPI_GPU_ClockClientClkVfPointsSetControl API call failed with error ";
}  // namespace text

// Prints the prefix followed by the status as a decimal number.
void PrintFailure(const char* prefix, DriverStatus result) {
    Diagnostic(prefix + std::to_string(result) + "\n");
}

// The generic failure line, used by Report, ReadLocks and the percent bound check.
void ReportApiFailure(DriverStatus result) {
    PrintFailure("API call failed with error ", result);
}

// A write's outcome as the operations print it: their own line on success.
DriverStatus Report(DriverStatus result, const char* succeeded) {
    // The status passes through unchanged, so callers can return the result of Report directly.
    if (result == status::kOk) {
        Diagnostic(succeeded);
    } else {
        ReportApiFailure(result);
    }
    return result;
}

// Every driver call addresses the GPU by the handle in its table record; the public operations
// check Contains before reaching this.
PhysicalGpuHandle HandleOf(GpuTable& table, GpuIndex gpu) {
    return table.Record(gpu).handle;
}

// --- performance states 2.0 writes --------------------------------------------------------------

DriverStatus WriteP0Clock(GpuTable& table, GpuIndex gpu, std::uint32_t domain, std::int32_t kHz) {
    // A single P0 entry with one clock asks the driver to change only that domain's delta, and
    // leaves other states and domains out of the write.
    auto info = NewDriverStruct<PerfStates20Info>(kPstates20ClockWriteVersion, kPerfStates20V1Size);
    info->numPstates = 1;
    info->numClocks = 1;
    info->pstates[0].pstateId = kP0;
    info->pstates[0].clocks[0].domainId = domain;
    info->pstates[0].clocks[0].deltaKhz.value = kHz;  // a zero is written as a zero delta
    return table.Api().SetPstates20(HandleOf(table, gpu), info.get());
}

// --- locks --------------------------------------------------------------------------------------

struct LockName {
    std::uint32_t id;
    const char* name;
};
// The locks ReadLocks asks for, in the order they are printed. Only VOLTAGE is read as a voltage.
constexpr std::array<LockName, 5> kReadLocks{{{kLockGraphicsMax, "GRAPHICS_MAX"},
                                              {kLockGraphicsMin, "GRAPHICS_MIN"},
                                              {kLockMemoryMax, "MEMORY_MAX"},
                                              {kLockMemoryMin, "MEMORY_MIN"},
                                              {kLockVoltage, "VOLTAGE"}}};

// Looks an answer up by lock id rather than by position. The count the driver reports is clamped
// to the array, so a count larger than the array cannot read past it.
const ClockLock* FindLock(const ClockLocks& locks, std::uint32_t id) {
    const auto count =
        static_cast<std::uint32_t>(std::min<std::size_t>(locks.count, std::size(locks.entries)));
    for (std::uint32_t i = 0; i < count; ++i) {
        if (locks.entries[i].lockId == id) {
            return &locks.entries[i];
        }
    }
    return nullptr;
}

// Lock values are stored unsigned but printed as signed, so a negative value prints with its sign.
std::string SignedText(std::uint32_t value) {
    return std::to_string(static_cast<std::int32_t>(value));
}

// Prints one lock and gives the locked voltage a voltage lock holds, 0 for a released one;
// nothing for another lock or an entry of an unknown type.
std::optional<std::uint32_t> PrintLock(const LockName& lock, const ClockLock* entry) {
    const bool voltage = lock.id == kLockVoltage;
    // A lock the driver left out gets a type that no branch accepts, so it prints the invalid-type
    // line.
    const std::uint32_t type = entry != nullptr ? entry->lockType : ~0U;
    const std::string name = lock.name;
    if (type == kLockTypeDisabled) {
        Diagnostic(name + "\t= DISABLED\n");
        // A released voltage lock gives 0, which ReadLocks also stores, so the window shows a zero
        // lock rather than a failure.
        return voltage ? std::optional<std::uint32_t>(0) : std::nullopt;
    }
    if (!voltage && type == kLockTypeFrequencyKhz) {
        Diagnostic(name + "\t= " + SignedText(entry->value) + " kHz\n");
        return std::nullopt;
    }
    if (voltage && type == kLockTypeVoltageUv) {
        Diagnostic(name + "\t= " + SignedText(entry->value) + " uV\n");
        // Only a voltage lock of voltage type gives a value; frequency locks are printed and give
        // nothing.
        return entry->value;
    }
    Diagnostic(voltage ? text::kInvalidVoltType : text::kInvalidFreqType);
    return std::nullopt;
}

// --- curve --------------------------------------------------------------------------------------

bool MaskHas(const std::uint32_t* mask, std::uint32_t point) {
    // Reads word point/32, bit point%32. The caller keeps the point within the mask's words.
    return (mask[point / kMaskBitsPerWord] >> (point % kMaskBitsPerWord) & 1U) != 0;
}

void SetMaskBit(std::uint32_t* mask, std::uint32_t point) {
    mask[point / kMaskBitsPerWord] |= 1U << (point % kMaskBitsPerWord);
}

// Holds the two driver answers that describe the curve. ReadCurvePoints fills only the points, and
// ReadCurveDescription fills both.
struct CurveInfo {
    std::unique_ptr<ClockClientDomainsInfo> domains;
    std::unique_ptr<ClockClientVfPointsInfo> points;
};

DriverStatus ReadCurvePoints(GpuTable& table, GpuIndex gpu, CurveInfo& curve) {
    // The point information says which points exist and what type each is. ReadCurveControl uses
    // it to build masks and SetCurvePointOffset uses it for checks.
    curve.points = NewDriverStruct<ClockClientVfPointsInfo>(kCurveInfoVersion);
    return table.Api().ClockClientClkVfPointsGetInfo(HandleOf(table, gpu), curve.points.get());
}

// Both halves of the curve information, each failure with its own line.
DriverStatus ReadCurveDescription(GpuTable& table, GpuIndex gpu, CurveInfo& curve) {
    curve.domains = NewDriverStruct<ClockClientDomainsInfo>(kClockClientDomainsInfoVersion);
    const DriverStatus domains =
        table.Api().ClockClientClkDomainsGetInfo(HandleOf(table, gpu), curve.domains.get());
    // The points are not read when the domain read fails, so curve.points stays empty on that
    // path.
    if (domains != status::kOk) {
        PrintFailure(text::kDomainsInfoFailed, domains);
        return domains;
    }
    const DriverStatus points = ReadCurvePoints(table, gpu, curve);
    if (points != status::kOk) {
        PrintFailure(text::kPointsInfoFailed, points);
    }
    return points;
}

// A programmable domain's points, within the curve; nothing for another domain.
const ClockClientDomain* ProgrammableDomain(const ClockClientDomainsInfo& info,
                                            std::uint32_t domain) {
    // The domain id indexes the domains array directly.
    const ClockClientDomain& entry = info.domains[domain];
    // A domain counts only if its mask bit is set, it is programmable, and its point indexes form
    // a range that fits the control structure. This keeps later loops over its points within
    // bounds.
    const bool usable = (info.domainMask >> domain & 1U) != 0 &&
                        entry.type == kCurveTypeProgrammable &&
                        entry.firstPointIndex <= entry.lastPointIndex &&
                        entry.lastPointIndex < std::size(ClockClientVfPointsControl{}.points);
    return usable ? &entry : nullptr;
}

std::optional<ClockCurveState::RangeKhz> DomainRange(const ClockClientDomainsInfo& info,
                                                     std::uint32_t domain) {
    const ClockClientDomain* entry = ProgrammableDomain(info, domain);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // The delta bounds come from the two reserved words described above, read as signed kHz.
    const auto minimum = static_cast<std::int32_t>(entry->reserved[kDomainDeltaMinWord]);
    const auto maximum = static_cast<std::int32_t>(entry->reserved[kDomainDeltaMaxWord]);
    // An inverted range is treated as no range, which the window shows as not supported.
    if (minimum > maximum) {
        return std::nullopt;
    }
    return ClockCurveState::RangeKhz{minimum, maximum};
}

std::optional<ClockCurveState::PointRange> DomainPoints(const ClockClientDomainsInfo& info,
                                                        std::uint32_t domain) {
    const ClockClientDomain* entry = ProgrammableDomain(info, domain);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return ClockCurveState::PointRange{entry->firstPointIndex, entry->lastPointIndex};
}

// The last programmable point of a domain: its offset is the domain's offset.
std::optional<std::int32_t> DomainOffset(
    const ClockClientDomainsInfo& info, std::uint32_t domain,
    const std::array<std::optional<std::int32_t>, kCurvePoints>& pointOffsetsKhz) {
    const ClockClientDomain* entry = ProgrammableDomain(info, domain);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // Walks from the last point down to the first and returns the first offset found. A domain
    // whose last point went unanswered therefore takes the nearest lower answered point, and a
    // domain with no answered point has no offset.
    for (std::uint32_t p = entry->lastPointIndex + 1; p > entry->firstPointIndex; --p) {
        if (pointOffsetsKhz[p - 1]) {
            return pointOffsetsKhz[p - 1];
        }
    }
    return std::nullopt;
}

// --- performance clock table --------------------------------------------------------------------

DriverStatus ReadPerfClockTable(GpuTable& table, GpuIndex gpu, std::uint32_t flags,
                                std::unique_ptr<PerfClockTable>& out) {
    // The fresh structure replaces whatever out held, even when the call then fails.
    out = NewDriverStruct<PerfClockTable>(kPerfClockTableVersion);
    return table.Api().GetPerfClockTable(HandleOf(table, gpu), flags, out.get());
}

// Level 1 on three chips, level 3 on the others, is the entry with flag bit 1.
std::uint32_t LevelMask(int level, std::uint16_t pciDeviceId) {
    // The three listed device ids swap the masks of levels 1 and 3.
    const bool swapped = IsOneOf(pciDeviceId, {0x1180, 0x1183, 0x1189});
    switch (level) {
        case 1:
            // Mask 0 selects an entry whose flags are 0 or 1; see LevelEntryIndex.
            return swapped ? 2 : 0;
        case 3:
            return swapped ? 0 : 2;
        case 2:
            return 4;
        default:
            // Any other level also gets mask 0.
            return 0;
    }
}

std::optional<std::uint32_t> LevelEntryIndex(const PerfClockTable& clocks, std::uint32_t mask) {
    const std::uint32_t count = std::min<std::uint32_t>(clocks.levelCount, kPerfClockLevels);
    std::optional<std::uint32_t> found;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t flags = clocks.levels[i].flags;
        // With a mask, the entry must share a bit with it; with no mask, its flags must be 0 or 1.
        // Later matches overwrite earlier ones, so the last match wins: flags {2, 0, 1} with mask
        // 0 give index 2.
        if (mask != 0 ? (flags & mask) != 0 : flags <= 1) {
            found = i;
        }
    }
    return found;
}

// Supported cards report more headroom for memory (× 1.5) and processor (× 1.2) in the levels
// of the table's boost type.
bool RaisesMaxima(const GpuTable& table, GpuIndex gpu, const PerfClockTable& clocks,
                  const PerfClockLevel& entry) {
    // Format 4 tables mark the raised levels with mode 3; other formats use mode 2.
    const bool alternateTable = clocks.format == 4;
    return table.Flags(gpu).supportedCard && entry.mode == (alternateTable ? 3U : 2U);
}

void FillLevelClocks(const PerfClockTable& clocks, const PerfClockLevel& entry, bool raised,
                     LevelClocks& out) {
    // The domain count is clamped to the array. Domains other than graphics, memory and processor
    // are ignored, and their fields in out keep their defaults.
    const std::uint32_t domains = std::min<std::uint32_t>(clocks.domainCount, kPerfClockDomains);
    for (std::uint32_t d = 0; d < domains; ++d) {
        const PerfClockDomain& domain = entry.domains[d];
        ClockReading reading{domain.currentKhz, domain.minKhz, domain.maxKhz};
        if (domain.domain == kClockDomainGraphics) {
            out.graphics = reading;
        } else if (domain.domain == kClockDomainMemory) {
            // A raised memory maximum of 4,000,000 kHz becomes 6,000,000 kHz; the integer
            // arithmetic truncates.
            reading.maxKhz = raised ? reading.maxKhz * 3 / 2 : reading.maxKhz;
            out.memory = reading;
        } else if (domain.domain == kClockDomainProcessor) {
            // A raised processor maximum of 1,000,000 kHz becomes 1,200,000 kHz.
            reading.maxKhz = raised ? reading.maxKhz * 6 / 5 : reading.maxKhz;
            out.processor = reading;
        }
    }
}

// --- voltage table ------------------------------------------------------------------------------

}  // namespace

// --- offsets and voltages -----------------------------------------------------------------------

DriverStatus SetGraphicsClockOffset(GpuTable& table, GpuIndex gpu, std::int32_t kHz) {
    // Each public operation rejects an index outside the table before touching the driver, without
    // printing anything.
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // Writes a kHz offset to P0's graphics delta; Report prints the result line.
    return Report(WriteP0Clock(table, gpu, kClockDomainGraphics, kHz), text::kGraphicsSet);
}

DriverStatus SetMemoryClockOffset(GpuTable& table, GpuIndex gpu, std::int32_t kHz) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    return Report(WriteP0Clock(table, gpu, kClockDomainMemory, kHz), text::kMemorySet);
}

DriverStatus SetCoreVoltageOffset(GpuTable& table, GpuIndex gpu, std::int32_t microvolts) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // The core voltage offset goes into P0's base-voltage delta, through the same older write
    // version as the clock offsets.
    auto info = NewDriverStruct<PerfStates20Info>(kPstates20ClockWriteVersion, kPerfStates20V1Size);
    info->numPstates = 1;
    info->numBaseVoltages = 1;
    info->pstates[0].pstateId = kP0;
    info->pstates[0].baseVoltages[0].domainId = kCoreVoltageDomain;
    info->pstates[0].baseVoltages[0].deltaUv.value = microvolts;
    return Report(table.Api().SetPstates20(HandleOf(table, gpu), info.get()),
                  text::kCoreVoltageSet);
}

DriverStatus SetOverVoltage(GpuTable& table, GpuIndex gpu, std::int32_t microvolts) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // The over-voltage delta is written at the structure's top level, with no P0 entry.
    auto info = NewDriverStruct<PerfStates20Info>(kPstates20OverVoltageWriteVersion);
    info->numOverVoltages = 1;
    info->overVoltages[0].domainId = kCoreVoltageDomain;
    info->overVoltages[0].deltaUv.value = microvolts;
    return Report(table.Api().SetPstates20(HandleOf(table, gpu), info.get()),
                  text::kOverVoltageSet);
}

DriverStatus SetOverVoltagePercent(GpuTable& table, GpuIndex gpu, std::uint32_t percent) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // Percents over 100 are rejected before the driver is called and are reported like a driver
    // failure.
    if (percent > kMaxOverVoltagePercent) {
        ReportApiFailure(status::kInvalidArgument);
        return status::kInvalidArgument;
    }
    auto info = NewDriverStruct<OverVoltagePercent>(kOverVoltagePercentVersion);
    // The percent fits a byte because it is at most 100 here.
    info->percent = static_cast<std::uint8_t>(percent);
    return Report(table.Api().SetOverVoltagePercent(HandleOf(table, gpu), info.get()),
                  text::kPercentSet);
}

// A percent above 100 is no percent the driver could hold: a failure, not a value.
DriverStatus GetOverVoltagePercent(GpuTable& table, GpuIndex gpu) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    auto info = NewDriverStruct<OverVoltagePercent>(kOverVoltagePercentVersion);
    DriverStatus result = table.Api().GetOverVoltagePercent(HandleOf(table, gpu), info.get());
    if (result == status::kOk && info->percent > kMaxOverVoltagePercent) {
        result = status::kError;
    }
    if (result != status::kOk) {
        PrintFailure(text::kPercentFailed, result);
        return result;
    }
    // Stored in the shared curve state, for ReadOffsetClockRanges to read after the call.
    table.UpdateCurveState(
        gpu, [&](ClockCurveState& state) { state.overVoltagePercent = info->percent; });
    Diagnostic(text::kPercentInfo);
    Diagnostic("  Percentage OV                         = " + std::to_string(info->percent) + "\n");
    return status::kOk;
}

DriverStatus SetVoltageLock(GpuTable& table, GpuIndex gpu, std::uint32_t microvolts) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    auto locks = NewDriverStruct<ClockLocks>(kClockLocksVersion);
    locks->count = 1;
    locks->entries[0].lockId = kLockVoltage;
    // Zero microvolts releases the lock: the entry is sent as disabled.
    locks->entries[0].lockType = microvolts != 0 ? kLockTypeVoltageUv : kLockTypeDisabled;
    locks->entries[0].value = microvolts;
    return Report(table.Api().SetClockLocks(HandleOf(table, gpu), locks.get()), text::kVoltLockSet);
}

DriverStatus ReadLocks(GpuTable& table, GpuIndex gpu) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    auto locks = NewDriverStruct<ClockLocks>(kClockLocksVersion);
    // Asks for the five locks in kReadLocks by filling in their ids; the driver fills in the types
    // and values.
    locks->count = kReadLocks.size();
    for (std::size_t i = 0; i < kReadLocks.size(); ++i) {
        locks->entries[i].lockId = kReadLocks[i].id;
    }
    const DriverStatus result = table.Api().GetClockLocks(HandleOf(table, gpu), locks.get());
    if (result != status::kOk) {
        ReportApiFailure(result);
        return result;
    }
    std::optional<std::uint32_t> lockedVoltageUv;
    for (const LockName& lock : kReadLocks) {
        // Every lock is printed even when it gives no voltage. A voltage value is kept, including
        // 0 for a released lock.
        if (const auto voltage = PrintLock(lock, FindLock(*locks, lock.id))) {
            lockedVoltageUv = voltage;
        }
    }
    // When no voltage was given, the curve state's locked voltage is left as it was.
    if (lockedVoltageUv) {
        table.UpdateCurveState(
            gpu, [&](ClockCurveState& state) { state.lockedVoltageUv = lockedVoltageUv; });
    }
    return status::kOk;
}

DriverStatus ReadPstates20(GpuTable& table, GpuIndex gpu, PerfStates20Info& info) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    auto read = NewDriverStruct<PerfStates20Info>(kPstates20ReadVersion);
    DriverStatus result = table.Api().GetPstates20(HandleOf(table, gpu), read.get());
    // A driver that rejects the newer layout is asked again with the older one.
    if (result == status::kIncompatibleStructVersion) {
        read = NewDriverStruct<PerfStates20Info>(kPstates20OlderReadVersion, kPerfStates20V1Size);
        result = table.Api().GetPstates20(HandleOf(table, gpu), read.get());
        // Cleared so that FindOverVoltage finds nothing in an answer in the older layout.
        read->numOverVoltages = 0;  // not part of the older structure
    }
    if (result == status::kOk) {
        // info is written only on success; on failure the caller's structure keeps its contents.
        info = *read;
    }
    return result;
}

// --- the curve ----------------------------------------------------------------------------------

DriverStatus ReadCurveInfo(GpuTable& table, GpuIndex gpu) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    CurveInfo curve;
    if (const DriverStatus read = ReadCurveDescription(table, gpu, curve); read != status::kOk) {
        return read;
    }
    // The UpdateCurveState callback reads the domains from this local structure, which lives until
    // the function returns.
    const ClockClientDomainsInfo& domains = *curve.domains;
    // The ranges and point spans of both domains are replaced together. A missing or unusable
    // domain stores an empty value for its fields.
    table.UpdateCurveState(gpu, [&](ClockCurveState& state) {
        state.graphicsOffsetRange = DomainRange(domains, kClockDomainGraphics);
        state.memoryOffsetRange = DomainRange(domains, kClockDomainMemory);
        state.graphicsPoints = DomainPoints(domains, kClockDomainGraphics);
        state.memoryPoints = DomainPoints(domains, kClockDomainMemory);
    });
    return status::kOk;
}

// Reads the offset of every programmable point of the graphics and memory domains.
DriverStatus ReadCurveControl(GpuTable& table, GpuIndex gpu) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    CurveInfo curve;
    if (const DriverStatus read = ReadCurveDescription(table, gpu, curve); read != status::kOk) {
        return read;
    }
    // The control structure starts with an empty mask, and bits are then set for the points to
    // read.
    auto control = NewDriverStruct<ClockClientVfPointsControl>(kCurveControlVersion);
    const auto points = static_cast<std::uint32_t>(std::size(control->points));
    // Asks for every point that exists and is programmable.
    for (std::uint32_t p = 0; p < points; ++p) {
        if (MaskHas(curve.points->pointMask, p) &&
            curve.points->points[p].type == kCurveTypeProgrammable) {
            SetMaskBit(control->pointMask, p);
        }
    }
    // Keeps a copy of what was asked, because the driver's answer can change the mask. A point
    // counts as answered only if it was asked and is still set afterwards.
    const std::array<std::uint32_t, kCurvePointMaskWords> asked = std::to_array(control->pointMask);
    const DriverStatus result =
        table.Api().ClockClientClkVfPointsGetControl(HandleOf(table, gpu), control.get());
    if (result != status::kOk) {
        PrintFailure(text::kControlGetFailed, result);
        return result;
    }
    std::array<std::optional<std::int32_t>, kCurvePoints> offsetsKhz{};
    // Points outside the answered mask stay empty.
    for (std::uint32_t p = 0; p < points && p < kCurvePoints; ++p) {
        const bool answered = MaskHas(asked.data(), p) && MaskHas(control->pointMask, p);
        offsetsKhz[p] =
            answered ? std::optional(control->points[p].frequencyOffsetKhz) : std::nullopt;
    }
    // A domain's offset is that of its last answered programmable point, as DomainOffset finds it.
    const auto graphics = DomainOffset(*curve.domains, kClockDomainGraphics, offsetsKhz);
    const auto memory = DomainOffset(*curve.domains, kClockDomainMemory, offsetsKhz);
    // The per-point offsets and both domain offsets are stored in one update.
    table.UpdateCurveState(gpu, [&](ClockCurveState& state) {
        state.pointOffsetsKhz = offsetsKhz;
        state.graphicsOffsetKhz = graphics;
        state.memoryOffsetKhz = memory;
    });
    return status::kOk;
}

DriverStatus SetCurvePointOffset(GpuTable& table, GpuIndex gpu, std::uint32_t point,
                                 std::int32_t kHz) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    CurveInfo curve;
    // Only the point information is read, since the domains are not needed to change one point.
    if (const DriverStatus read = ReadCurvePoints(table, gpu, curve); read != status::kOk) {
        PrintFailure(text::kClientClkInfoFailed, read);
        return read;
    }
    const std::string index = std::to_string(point);
    // The index must fit the control structure and be present in the driver's point mask.
    if (point >= std::size(ClockClientVfPointsControl{}.points) ||
        !MaskHas(curve.points->pointMask, point)) {
        Diagnostic("Invalid vfPointIdx " + index + ".\n");
        return status::kInvalidArgument;
    }
    if (curve.points->points[point].type != kCurveTypeProgrammable) {
        Diagnostic("CLK_VF_POINT at vfPointIdx " + index +
                   " does not support frequency offset..\n");
        return status::kInvalidArgument;
    }
    auto control = NewDriverStruct<ClockClientVfPointsControl>(kCurveControlVersion);
    SetMaskBit(control->pointMask, point);
    const PhysicalGpuHandle handle = HandleOf(table, gpu);
    // The current control values are read first, so the rest of the point's entry goes back as the
    // driver gave it.
    if (const DriverStatus read =
            table.Api().ClockClientClkVfPointsGetControl(handle, control.get());
        read != status::kOk) {
        PrintFailure(text::kControlGetFailed, read);
        return read;
    }
    // Only this point goes back, whatever else the driver filled in.
    std::fill(std::begin(control->pointMask), std::end(control->pointMask), 0U);
    SetMaskBit(control->pointMask, point);
    // Only the frequency offset of this one point is changed before the write.
    control->points[point].frequencyOffsetKhz = kHz;
    const DriverStatus written =
        table.Api().ClockClientClkVfPointsSetControl(handle, control.get());
    if (written != status::kOk) {
        PrintFailure(text::kControlSetFailed, written);
    }
    return written;
}

// --- per-level clocks ---------------------------------------------------------------------------

DriverStatus ReadLevelClocks(GpuTable& table, GpuIndex gpu, int level, LevelClocks& clocks) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // The first read lists every level, to find which entry index the level's mask selects.
    std::unique_ptr<PerfClockTable> all;
    if (const DriverStatus read = ReadPerfClockTable(table, gpu, kAllLevels, all);
        read != status::kOk) {
        return read;
    }
    const auto index = LevelEntryIndex(*all, LevelMask(level, table.Record(gpu).pciDeviceId));
    // No matching entry gives kError.
    if (!index) {
        return status::kError;
    }
    std::unique_ptr<PerfClockTable> again;
    // The second read passes that index as the flags argument, to ask for that level alone.
    if (const DriverStatus read = ReadPerfClockTable(table, gpu, *index, again);
        read != status::kOk) {
        return read;
    }
    // The driver lists the running level first, so the entry can move between the two reads.
    const PerfClockLevel& entry = again->levels[*index];
    // The index must still lie inside the second answer, and its flags must match the first read.
    // Otherwise the result is kError, and clocks keeps its previous value.
    if (*index >= std::min<std::uint32_t>(again->levelCount, kPerfClockLevels) ||
        entry.flags != all->levels[*index].flags) {
        return status::kError;
    }
    LevelClocks read;
    // Filled into a local and copied out, so clocks changes only on success.
    FillLevelClocks(*again, entry, RaisesMaxima(table, gpu, *again, entry), read);
    clocks = read;
    return status::kOk;
}

// --- voltage table ------------------------------------------------------------------------------

DriverStatus ReadVoltageTable(GpuTable& table, GpuIndex gpu, PstateVoltageTable& voltages) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    auto read = NewDriverStruct<PstateVoltageTable>(kVoltageTableVersion);
    const DriverStatus result = table.Api().GetPstateVoltageTable(HandleOf(table, gpu), read.get());
    // voltages is written only on success.
    if (result == status::kOk) {
        voltages = *read;
    }
    return result;
}

DriverStatus WriteVoltageTable(GpuTable& table, GpuIndex gpu, const PstateVoltageTable& voltages) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // Each write is preceded by a prepare call with two fixed arguments, and a failed prepare
    // stops the write.
    auto prepare = NewDriverStruct<VoltageTablePrepare>(kVoltageTablePrepareVersion);
    prepare->arguments[0] = kVoltageTablePrepareFirst;
    prepare->arguments[1] = kVoltageTablePrepareSecond;
    const PhysicalGpuHandle handle = HandleOf(table, gpu);
    if (const DriverStatus prepared = table.Api().PrepareVoltageTableWrite(handle, prepare.get());
        prepared != status::kOk) {
        return prepared;
    }
    // The table is copied so the caller's structure is left as given, and the copy's version is
    // stamped with this structure's size.
    auto write = std::make_unique<PstateVoltageTable>(voltages);
    write->version = MakeStructVersion(sizeof(PstateVoltageTable), kVoltageTableVersion);
    return table.Api().SetPstateVoltageTable(handle, write.get());
}

namespace {

// The entry of `level` in a table just read, and the voltage slot its format uses (format 4
// keeps its voltages in the second); empty when the table has no such level.
template <typename Table>
auto* LevelVoltageEntry(Table& voltages, int level) {
    // Format 4 reads from voltage slot 1; other formats read from slot 0.
    const std::size_t slot = voltages.format == 4 ? 1 : 0;
    const std::uint32_t count = std::min<std::uint32_t>(voltages.levelCount, kVoltageTableLevels);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The first entry whose flags map to the level is used.
        if (LevelFromFlags(voltages.levels[i].flags) == level) {
            return &voltages.levels[i].voltageMv[slot];
        }
    }
    // The cast gives both returns the same pointer type, const or not depending on Table, as the
    // auto* return requires.
    return static_cast<decltype(&voltages.levels[0].voltageMv[0])>(nullptr);
}

}  // namespace

// Reads through the const form of LevelVoltageEntry and gives nothing when the level is missing.
std::optional<std::uint32_t> LevelVoltageMv(const PstateVoltageTable& voltages, int level) {
    const std::uint32_t* entry = LevelVoltageEntry(voltages, level);
    return entry != nullptr ? std::optional(*entry) : std::nullopt;
}

// Changes only the table in memory; WriteVoltageTable sends it to the driver. Returns false when
// the level is missing.
bool SetLevelVoltageMv(PstateVoltageTable& voltages, int level, std::uint32_t millivolts) {
    std::uint32_t* entry = LevelVoltageEntry(voltages, level);
    if (entry == nullptr) {
        return false;
    }
    *entry = millivolts;
    return true;
}

// --- main-window ranges -------------------------------------------------------------------------

namespace {

// A usable, enabled control; callers override the status or enabled flag where needed.
ClockControlRange ControlRange(int minimum, int maximum, std::optional<int> value) {
    ClockControlRange range;
    range.minimum = minimum;
    range.maximum = maximum;
    range.value = value;
    range.available = true;
    range.enabled = true;
    range.status = status::kOk;
    return range;
}

// An unavailable control that carries only the status explaining why.
ClockControlRange Failed(DriverStatus result) {
    ClockControlRange range;
    range.status = result;
    return range;
}

// Integer division truncates: 150,500 kHz divided by 1000 gives 150.
std::optional<int> Divided(const std::optional<std::int32_t>& value, int divisor) {
    return value ? std::optional<int>(*value / divisor) : std::nullopt;
}

ClockControlRange CurveOffsetRange(const std::optional<ClockCurveState::RangeKhz>& range,
                                   const std::optional<std::int32_t>& current, int divisor,
                                   DriverStatus infoStatus, DriverStatus controlStatus) {
    // With no usable range, the control fails with the info read's status, or with not supported
    // when that read worked.
    if (!range) {
        return Failed(infoStatus != status::kOk ? infoStatus : status::kNotSupported);
    }
    // The bounds are divided by the given divisor, while the current offset is divided by 1000.
    // For graphics, a range of -1,000,000 to 1,000,000 kHz becomes -500 to 500, and an offset of
    // 150,000 kHz becomes 150.
    ClockControlRange control =
        ControlRange(range->minimum / divisor, range->maximum / divisor, Divided(current, 1000));
    // The control stays available but carries the control read's status, so a failed control read
    // shows the range with no value.
    control.status = controlStatus;
    return control;
}

// Step 1, offset-clock cards: locks, curve and over-voltage percent.
void ReadOffsetClockRanges(GpuTable& table, GpuIndex gpu, ClockControlRanges& ranges) {
    // Nothing from an earlier selection may pass as fresh.
    table.UpdateCurveState(gpu, [](ClockCurveState& state) { state = {}; });
    // The reads run in this order, and each writes its own fields of the curve state. A failure is
    // kept per read and does not stop the reads after it.
    const DriverStatus locks = ReadLocks(table, gpu);
    const DriverStatus control = ReadCurveControl(table, gpu);
    const DriverStatus info = ReadCurveInfo(table, gpu);
    const DriverStatus percent = GetOverVoltagePercent(table, gpu);
    // One snapshot is taken after all the reads.
    const ClockCurveState state = table.CurveStateOf(gpu);
    ranges.graphicsOffsetMhz =
        CurveOffsetRange(state.graphicsOffsetRange, state.graphicsOffsetKhz, 2000, info, control);
    ranges.memoryOffsetMhz =
        CurveOffsetRange(state.memoryOffsetRange, state.memoryOffsetKhz, 1000, info, control);
    // The percent control spans 0 to 100 and fails with the percent read's own status.
    ranges.overVoltagePercent =
        percent == status::kOk
            ? ControlRange(0, 100, static_cast<int>(state.overVoltagePercent.value_or(0)))
            : Failed(percent);
    // The lock needs both a successful read and a stored voltage. A read that found no valid
    // voltage lock reports kError.
    ranges.voltageLock =
        locks == status::kOk && state.lockedVoltageUv
            ? ControlRange(0, 0, static_cast<int>(*state.lockedVoltageUv / kVoltageLockStepUv))
            : Failed(locks == status::kOk ? status::kError : locks);
}

const Pstate20* FindP0(const PerfStates20Info& info) {
    // Each of these finders clamps the driver's count to its array before searching, and gives
    // null when nothing matches.
    const std::uint32_t count = std::min<std::uint32_t>(info.numPstates, kMaxPstates20);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (info.pstates[i].pstateId == kP0) {
            return &info.pstates[i];
        }
    }
    return nullptr;
}

const Pstate20Clock* FindClock(const PerfStates20Info& info, const Pstate20& pstate,
                               std::uint32_t domain) {
    // Uses the structure-wide clock count for the state's clock list.
    const std::uint32_t count = std::min<std::uint32_t>(info.numClocks, kMaxPstate20Clocks);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (pstate.clocks[i].domainId == domain) {
            return &pstate.clocks[i];
        }
    }
    return nullptr;
}

const Pstate20Voltage* FindOverVoltage(const PerfStates20Info& info) {
    // Over-voltage entries sit at the structure's top level, not per state, and only the core
    // voltage domain is looked for.
    const std::uint32_t count = std::min<std::uint32_t>(info.numOverVoltages, kMaxPstate20Voltages);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (info.overVoltages[i].domainId == kCoreVoltageDomain) {
            return &info.overVoltages[i];
        }
    }
    return nullptr;
}

ClockControlRange P0DeltaRange(const PerfStates20Info& info, std::uint32_t domain) {
    const Pstate20* p0 = FindP0(info);
    const Pstate20Clock* clock = p0 != nullptr ? FindClock(info, *p0, domain) : nullptr;
    // A missing P0 clock or an inverted delta range is reported as not supported.
    if (clock == nullptr || clock->deltaKhz.minimum > clock->deltaKhz.maximum) {
        return Failed(status::kNotSupported);
    }
    // Converts kHz to MHz by truncating division: -135,500 kHz gives -135.
    return ControlRange(clock->deltaKhz.minimum / 1000, clock->deltaKhz.maximum / 1000,
                        clock->deltaKhz.value / 1000);
}

// Step 2, boost and offset-clock cards: the P0 deltas and the over-voltage entry.
void ReadPstateRanges(GpuTable& table, GpuIndex gpu, bool keepCurveOnFailure,
                      ClockControlRanges& ranges) {
    auto info = std::make_unique<PerfStates20Info>();
    const DriverStatus read = ReadPstates20(table, gpu, *info);
    if (read != status::kOk) {
        // Offset-clock cards keep the curve ranges from step 1 when this read fails; only
        // over-voltage is marked failed.
        if (!keepCurveOnFailure) {
            ranges.graphicsOffsetMhz = Failed(read);
            ranges.memoryOffsetMhz = Failed(read);
        }
        ranges.overVoltageMv = Failed(read);
        return;
    }
    // A P0 delta replaces the curve range when it is available. Otherwise, offset-clock cards keep
    // their curve range and other cards take the failure.
    for (auto [domain, control] : {std::pair{kClockDomainGraphics, &ranges.graphicsOffsetMhz},
                                   std::pair{kClockDomainMemory, &ranges.memoryOffsetMhz}}) {
        const ClockControlRange fromP0 = P0DeltaRange(*info, domain);
        if (fromP0.available || !keepCurveOnFailure) {
            *control = fromP0;
        }
    }
    const Pstate20Voltage* over = FindOverVoltage(*info);
    // A maximum of 50,000 uV or less, or an inverted range, counts as no over-voltage control.
    if (over == nullptr || over->deltaUv.maximum <= kSmallestOverVoltageUv ||
        over->deltaUv.minimum > over->deltaUv.maximum) {
        ranges.overVoltageMv = Failed(status::kNotSupported);
        return;
    }
    ranges.overVoltageMv = ControlRange((over->deltaUv.minimum - kHalfMillivoltStepUv) / 1000,
                                        (over->deltaUv.maximum + kHalfMillivoltStepUv) / 1000,
                                        over->deltaUv.value / 1000);
    // The control starts disabled while the current delta is 0.
    ranges.overVoltageMv.enabled = over->deltaUv.value != 0;
    // The exact microvolt bounds are kept beside the rounded mV range.
    ranges.overVoltageMinUv = over->deltaUv.minimum;
    ranges.overVoltageMaxUv = over->deltaUv.maximum;
}

// Step 3, older cards without voltage slots 3 and 7: the voltage table's level voltage.
void ReadGpuVoltageRange(GpuTable& table, GpuIndex gpu, int levelShown,
                         ClockControlRanges& ranges) {
    auto voltages = std::make_unique<PstateVoltageTable>();
    const DriverStatus read = ReadVoltageTable(table, gpu, *voltages);
    // value stays empty when the read fails or the level has no voltage.
    std::optional<int> value;
    if (read == status::kOk) {
        if (const auto mv = LevelVoltageMv(*voltages, levelShown)) {
            value = static_cast<int>(*mv);
        }
    }
    // The control is always offered, with bounds from the minimum constant and the device id's
    // maximum.
    ranges.gpuVoltageMv = ControlRange(kGpuVoltageMinimumMv,
                                       GpuVoltageMaximumMv(table.Record(gpu).pciDeviceId), value);
    // The status is the read's, except that a successful read without this level's voltage gives
    // kError.
    ranges.gpuVoltageMv.status = read == status::kOk && !value ? status::kError : read;
}

}  // namespace

// The same lookup as P0DeltaRange, but gives the current delta in kHz, or nothing when P0 or the
// domain is absent.
std::optional<std::int32_t> P0DeltaKhz(const PerfStates20Info& info, std::uint32_t domain) {
    const Pstate20* p0 = FindP0(info);
    const Pstate20Clock* clock = p0 != nullptr ? FindClock(info, *p0, domain) : nullptr;
    return clock != nullptr ? std::optional(clock->deltaKhz.value) : std::nullopt;
}

ClockControlRanges ReadClockControlRanges(GpuTable& table, GpuIndex gpu, int levelShown) {
    ClockControlRanges ranges;
    if (!table.Contains(gpu)) {
        // An index outside the table marks every control as failed with invalid argument.
        for (ClockControlRange* range :
             {&ranges.graphicsOffsetMhz, &ranges.memoryOffsetMhz, &ranges.overVoltagePercent,
              &ranges.voltageLock, &ranges.overVoltageMv, &ranges.gpuVoltageMv}) {
            *range = Failed(status::kInvalidArgument);
        }
        return ranges;
    }
    const ModelFlags flags = table.Flags(gpu);
    // Offset-clock cards read the curve first; step 2 may then replace or keep those ranges.
    if (flags.offsetClock) {
        ReadOffsetClockRanges(table, gpu, ranges);
    }
    // Boost-family and offset-clock cards share the performance-state read.
    const bool newerCard = flags.offsetClock || flags.AnyBoostFamily();
    if (newerCard) {
        ReadPstateRanges(table, gpu, flags.offsetClock, ranges);
    }
    // The device-id list of voltage maxima names a boost-family card too (1180): it gets the
    // control as the older cards do.
    const bool voltageByDeviceId =
        !newerCard || ListedGpuVoltageMaximumMv(table.Record(gpu).pciDeviceId).has_value();
    // Supported cards get the level-voltage control only when neither voltage slot 3 nor voltage
    // slot 7 is present.
    if (flags.supportedCard && voltageByDeviceId && !table.SlotPresent(gpu, kSlot3Controller) &&
        !table.SlotPresent(gpu, kSlot7VidController)) {
        ReadGpuVoltageRange(table, gpu, levelShown, ranges);
    }
    return ranges;
}

std::optional<int> ListedGpuVoltageMaximumMv(std::uint16_t pciDeviceId) {
    // Each listed device id maps to its own maximum; any other id gives nothing.
    if (pciDeviceId == 0x06C0) {
        return 1125;
    }
    if (pciDeviceId == 0x0DC4) {
        return 1200;
    }
    if (IsOneOf(pciDeviceId, {0x1080, 0x1081})) {
        return 1350;
    }
    if (IsOneOf(pciDeviceId, {0x1200, 0x1201, 0x1244, 0x0DE0, 0x0DE1, 0x1180})) {
        return 1300;
    }
    return std::nullopt;
}

int GpuVoltageMaximumMv(std::uint16_t pciDeviceId) {
    // Device ids missing from the list fall back to 1200 mV.
    constexpr int kUnlistedMaximumMv = 1200;
    return ListedGpuVoltageMaximumMv(pciDeviceId).value_or(kUnlistedMaximumMv);
}

}  // namespace orvexa
