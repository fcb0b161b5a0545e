// Driver functions for performance states 2.0, clock locks, over-voltage percent, the
// voltage/frequency curve and the performance-state voltage table. What a card offers comes from
// its description (with its family's defaults); a write is checked whole against it, refused
// with -5 without any change, and otherwise lands in the live model, where reads find it.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "vdriver/calls.h"

namespace orvexa::vdriver {
namespace {

// Version 1 uses the older, shorter size instead of sizeof(PerfStates20Info), so an older caller's
// version word matches exactly; versions 2 and 3 name the full structure.
constexpr std::uint32_t kPstates20V1 =
    MakeStructVersion(kPerfStates20V1Size, kPerfStates20OlderVersion);
constexpr std::uint32_t kPstates20V2 =
    VersionWord<PerfStates20Info>(kPerfStates20OverVoltageVersion);
constexpr std::uint32_t kPstates20V3 = VersionWord<PerfStates20Info>(kPerfStates20ReadVersion);
constexpr std::uint32_t kClockLocksV2 = VersionWord<ClockLocks>(kClockLocksVersion);
constexpr std::uint32_t kOverVoltagePercentV1 =
    VersionWord<OverVoltagePercent>(kOverVoltagePercentVersion);
constexpr std::uint32_t kDomainsInfoV1 =
    VersionWord<ClockClientDomainsInfo>(kClockClientDomainsInfoVersion);
constexpr std::uint32_t kVfPointsInfoV1 =
    VersionWord<ClockClientVfPointsInfo>(kClockClientVfPointsInfoVersion);
constexpr std::uint32_t kVfPointsControlV2 =
    VersionWord<ClockClientVfPointsControl>(kClockClientVfPointsControlVersion);
constexpr std::uint32_t kVoltageTableV3 =
    VersionWord<PstateVoltageTable>(kPstateVoltageTableVersion);
constexpr std::uint32_t kVoltageTablePrepareV1 =
    VersionWord<VoltageTablePrepare>(kVoltageTablePrepareVersion);
constexpr std::uint32_t kVoltageListV1 = VersionWord<VoltageList>(kVoltageListVersion);

constexpr std::uint32_t kEditable = 0x1;
constexpr std::uint32_t kP0 = 0;
constexpr std::uint32_t kP8 = 8;  // the idle state: listed, never editable
constexpr std::uint32_t kSingleFrequency = 0;
constexpr std::uint32_t kFrequencyRange = 1;
constexpr std::uint32_t kCoreVoltageDomain = 0;
constexpr std::uint32_t kFixedPointType = 1;
constexpr std::uint32_t kMaxOverVoltagePercent = 100;
// Microvolts; LockTypeFits refuses a voltage lock above 2 V.
constexpr std::uint32_t kMaxLockedVoltageUv = 2'000'000;
// Inclusive bounds in mV for each level a voltage-table write sets.
constexpr std::uint32_t kLowestTableVoltageMv = 500;
constexpr std::uint32_t kHighestTableVoltageMv = 2000;
// The curve's clock domains sit at the positions of their clock domain ids; the words after a
// domain's point indexes carry its frequency delta minimum and maximum in kHz.
constexpr std::size_t kDomainDeltaMinWord = 0;
constexpr std::size_t kDomainDeltaMaxWord = 1;
// Point masks are arrays of 32-bit words, one bit per curve point.
constexpr std::size_t kMaskBitsPerWord = 32;

// --- performance states 2.0 ---------------------------------------------------------------------

const PerformanceLevelDescription* HighestLevel(const GpuDescription& gpu) {
    // The last described level supplies P0's clocks; with no levels the pointer is null and
    // DomainKhz reports 0 for every domain.
    return gpu.levels.empty() ? nullptr : &gpu.levels.back();
}

// The member pointer chooses which clock field to read, so one search serves minimum, maximum and
// current; a missing level or domain gives 0.
std::uint32_t DomainKhz(const PerformanceLevelDescription* level, std::uint32_t domain,
                        std::uint32_t ClockDomainDescription::*field) {
    if (level == nullptr) {
        return 0;
    }
    for (const auto& entry : level->domains) {
        if (entry.domain == domain) {
            return entry.*field;
        }
    }
    return 0;
}

void FillClock(Pstate20Clock& out, std::uint32_t domain, const DeltaRange& range,
               std::int32_t delta, const PerformanceLevelDescription* level, bool editable) {
    out.domainId = domain;
    // The entry's flag needs both the caller's editable and an editable range, but only the
    // caller's editable zeroes the delta and its bounds, so a P0 clock with a locked range still
    // reports them with flag 0.
    out.editable = editable && range.Editable() ? 1 : 0;
    out.deltaKhz = {editable ? delta : 0, editable ? range.minimum : 0,
                    editable ? range.maximum : 0};
    // Graphics reports a minimum and maximum; every other domain reports its single current
    // frequency.
    if (domain == kClockDomainGraphics) {
        out.typeId = kFrequencyRange;
        out.data[0] = DomainKhz(level, domain, &ClockDomainDescription::minKhz);
        out.data[1] = DomainKhz(level, domain, &ClockDomainDescription::maxKhz);
    } else {
        out.typeId = kSingleFrequency;
        out.data[0] = DomainKhz(level, domain, &ClockDomainDescription::currentKhz);
    }
}

void FillVoltage(Pstate20Voltage& out, std::uint32_t voltageUv, const DeltaRange& range,
                 std::int32_t delta) {
    out.domainId = kCoreVoltageDomain;
    out.editable = range.Editable() ? 1 : 0;
    out.voltageUv = voltageUv;
    out.deltaUv = {delta, range.minimum, range.maximum};
}

// P0 carries the deltas; P8, the idle state at the lowest level's clocks, cannot be edited.
void FillPstates20(const VirtualGpu& g, PerfStates20Info& answer) {
    const ClockCapabilities& caps = g.model.Clocks();
    const ClockState& state = g.model.ClockControls();
    const GpuDescription& gpu = *g.description;
    const PerformanceLevelDescription* lowest = gpu.levels.empty() ? nullptr : &gpu.levels.front();
    // The counts tell callers how many array entries are filled: two states, two clocks and one
    // base voltage each.
    answer.flags = kEditable;
    answer.numPstates = 2;
    answer.numClocks = 2;
    answer.numBaseVoltages = 1;
    Pstate20& p0 = answer.pstates[0];
    p0.pstateId = kP0;
    p0.editable = 1;
    FillClock(p0.clocks[0], kClockDomainGraphics, caps.graphicsDeltaKhz, state.graphicsDeltaKhz,
              HighestLevel(gpu), true);
    FillClock(p0.clocks[1], kClockDomainMemory, caps.memoryDeltaKhz, state.memoryDeltaKhz,
              HighestLevel(gpu), true);
    FillVoltage(p0.baseVoltages[0], caps.baseVoltageUv, caps.baseVoltageDeltaUv,
                state.baseVoltageDeltaUv);
    Pstate20& p8 = answer.pstates[1];
    p8.pstateId = kP8;
    // An empty range, no delta and the lowest level make P8 report the lowest level's clocks with
    // nothing editable.
    FillClock(p8.clocks[0], kClockDomainGraphics, {}, 0, lowest, false);
    FillClock(p8.clocks[1], kClockDomainMemory, {}, 0, lowest, false);
    FillVoltage(p8.baseVoltages[0], caps.baseVoltageUv, {}, 0);
    answer.numOverVoltages = 1;
    // The single over-voltage entry reports the same base voltage with the over-voltage range and
    // its current delta.
    FillVoltage(answer.overVoltages[0], caps.baseVoltageUv, caps.overVoltageDeltaUv,
                state.overVoltageDeltaUv);
}

// One checked change of a delta: where it goes and what it becomes.
struct DeltaChange {
    // Points into the live ClockState; it is written only when the whole request has passed.
    std::int32_t* target;
    std::int32_t value;
};

// Nothing is written here: the change is queued so that a later failing entry leaves the state
// untouched. Two entries for the same delta both queue, and the later one wins when applied.
DriverStatus CheckDelta(const DeltaRange& range, std::int32_t value, std::int32_t* target,
                        std::vector<DeltaChange>& changes) {
    if (!range.Editable() || !range.Holds(value)) {
        return status::kInvalidArgument;
    }
    changes.push_back({target, value});
    return status::kOk;
}

DriverStatus CheckClocks(const ClockCapabilities& caps, ClockState& state, const Pstate20& entry,
                         std::uint32_t count, std::vector<DeltaChange>& changes) {
    for (std::uint32_t c = 0; c < count; ++c) {
        const Pstate20Clock& clock = entry.clocks[c];
        // Starts as refused, so a clock naming any domain other than graphics or memory refuses
        // the whole write.
        DriverStatus checked = status::kInvalidArgument;
        if (clock.domainId == kClockDomainGraphics) {
            checked = CheckDelta(caps.graphicsDeltaKhz, clock.deltaKhz.value,
                                 &state.graphicsDeltaKhz, changes);
        } else if (clock.domainId == kClockDomainMemory) {
            checked = CheckDelta(caps.memoryDeltaKhz, clock.deltaKhz.value, &state.memoryDeltaKhz,
                                 changes);
        }
        if (checked != status::kOk) {
            return checked;
        }
    }
    return status::kOk;
}

DriverStatus CheckVoltages(const DeltaRange& range, const Pstate20Voltage* entries,
                           std::uint32_t count, std::int32_t* target,
                           std::vector<DeltaChange>& changes) {
    // Every entry targets the same delta, so with several voltage entries the last accepted value
    // is the one applied.
    for (std::uint32_t v = 0; v < count; ++v) {
        if (entries[v].domainId != kCoreVoltageDomain) {
            return status::kInvalidArgument;
        }
        if (const DriverStatus checked =
                CheckDelta(range, entries[v].deltaUv.value, target, changes);
            checked != status::kOk) {
            return checked;
        }
    }
    return status::kOk;
}

// Only P0 is editable; every entry must name an editable delta and stay within its range.
DriverStatus CheckPstates20Write(const ClockCapabilities& caps, ClockState& state,
                                 const PerfStates20Info& request, bool withOverVoltage,
                                 std::vector<DeltaChange>& changes) {
    // The counts are checked against the array capacities before any loop indexes with them, so an
    // oversized count is refused instead of reading past the arrays.
    if (request.numPstates > kMaxPstates20 || request.numClocks > kMaxPstate20Clocks ||
        request.numBaseVoltages > kMaxPstate20Voltages) {
        return status::kInvalidArgument;
    }
    for (std::uint32_t p = 0; p < request.numPstates; ++p) {
        const Pstate20& entry = request.pstates[p];
        // Any entry naming another state, P8 included, refuses the whole write.
        if (entry.pstateId != kP0) {
            return status::kInvalidArgument;
        }
        DriverStatus checked = CheckClocks(caps, state, entry, request.numClocks, changes);
        if (checked == status::kOk) {
            checked = CheckVoltages(caps.baseVoltageDeltaUv, entry.baseVoltages,
                                    request.numBaseVoltages, &state.baseVoltageDeltaUv, changes);
        }
        if (checked != status::kOk) {
            return checked;
        }
    }
    // Version 1 requests carry no over-voltage block, so it is neither checked nor changed.
    if (!withOverVoltage) {
        return status::kOk;
    }
    if (request.numOverVoltages > kMaxPstate20Voltages) {
        return status::kInvalidArgument;
    }
    return CheckVoltages(caps.overVoltageDeltaUv, request.overVoltages, request.numOverVoltages,
                         &state.overVoltageDeltaUv, changes);
}

// Version 1 callers hand in only the first 7316 bytes: nothing past them is read or written.
std::size_t Pstates20Size(std::uint32_t versionWord) {
    // The size field of the version word bounds both copies, so version 1 moves only the shorter
    // prefix and versions 2 and 3 the whole structure.
    return StructVersionSize(versionWord);
}

// --- locks --------------------------------------------------------------------------------------

ClockLockState* FindLock(ClockState& state, std::uint32_t id) {
    // An id the state does not hold gives null, which both lock calls refuse.
    for (ClockLockState& lock : state.locks) {
        if (lock.lockId == id) {
            return &lock;
        }
    }
    return nullptr;
}

bool LockTypeFits(std::uint32_t id, std::uint32_t type, std::uint32_t value) {
    // Releasing is allowed for any id; a voltage lock must be in microvolts, and every other id
    // only takes a frequency lock.
    if (type == kLockTypeDisabled) {
        return true;
    }
    if (id == kLockVoltage) {
        return type == kLockTypeVoltageUv && value <= kMaxLockedVoltageUv;
    }
    return type == kLockTypeFrequencyKhz;
}

// --- curve --------------------------------------------------------------------------------------

bool MaskHas(const std::uint32_t* mask, std::uint32_t point) {
    // Example: point 37 is bit 37 % 32 = 5 of word 37 / 32 = 1.
    return (mask[point / kMaskBitsPerWord] >> (point % kMaskBitsPerWord) & 1U) != 0;
}

void SetMaskBit(std::uint32_t* mask, std::uint32_t point) {
    mask[point / kMaskBitsPerWord] |= 1U << (point % kMaskBitsPerWord);
}

void FillCurveDomain(ClockClientDomainsInfo& answer, std::uint32_t domain, std::uint32_t first,
                     std::uint32_t count, const DeltaRange& range) {
    // A domain with no points stays out of domainMask, and its entry stays zeroed.
    if (count == 0) {
        return;
    }
    answer.domainMask |= 1U << domain;
    ClockClientDomain& entry = answer.domains[domain];
    entry.type = kCurveTypeProgrammable;
    entry.firstPointIndex = first;
    // Example: 40 points starting at 0 cover indexes 0 to 39, and the next domain would start at
    // 40.
    entry.lastPointIndex = first + count - 1;
    // The signed bounds are stored as their unsigned bit patterns: -200000 reads back as
    // 4294767296 unless taken as signed again.
    entry.reserved[kDomainDeltaMinWord] = static_cast<std::uint32_t>(range.minimum);
    entry.reserved[kDomainDeltaMaxWord] = static_cast<std::uint32_t>(range.maximum);
}

const DeltaRange& PointDeltaRange(const ClockCapabilities& caps, std::uint32_t point) {
    // Points are numbered graphics first, then memory, so the index alone selects the range.
    return point < caps.graphicsPoints ? caps.curveGraphicsDeltaKhz : caps.curveMemoryDeltaKhz;
}

struct PointChange {
    std::uint32_t point;
    std::int32_t offsetKhz;
};

// Every point in the mask must exist, take an offset and keep it within its domain's range.
DriverStatus CheckCurveWrite(const ClockCapabilities& caps,
                             const ClockClientVfPointsControl& request,
                             std::vector<PointChange>& changes) {
    // Every masked point is checked before any is applied, so one bad point leaves all offsets
    // unchanged.
    for (std::uint32_t point = 0; point < kMaxCurvePoints; ++point) {
        if (!MaskHas(request.pointMask, point)) {
            continue;
        }
        const std::int32_t offset = request.points[point].frequencyOffsetKhz;
        // A masked point past the card's points, a fixed point, or an offset outside its domain's
        // range refuses the write.
        if (point >= caps.CurvePoints() || caps.IsFixedPoint(point) ||
            !PointDeltaRange(caps, point).Holds(offset)) {
            return status::kInvalidArgument;
        }
        changes.push_back({point, offset});
    }
    // The bit at index kMaxCurvePoints, one past the last point, is refused as well.
    return MaskHas(request.pointMask, kMaxCurvePoints) ? status::kInvalidArgument : status::kOk;
}

// --- voltage table ------------------------------------------------------------------------------

void FillVoltageTable(const VirtualGpu& g, PstateVoltageTable& answer) {
    const GpuDescription& gpu = *g.description;
    const auto& voltages = g.model.ClockControls().levelVoltagesMv;
    // Format 4 tables keep each level's voltage in the second slot and other formats in the first;
    // CheckVoltageTableWrite reads the same slot.
    const std::size_t slot = gpu.clockTableFormat == 4 ? 1 : 0;
    answer.format = gpu.clockTableFormat;
    // No more levels are listed than the description, the live voltages or the table hold: 5
    // levels, 4 voltages and room for 16 give 4.
    const std::size_t count = std::min({gpu.levels.size(), voltages.size(), kVoltageTableLevels});
    answer.levelCount = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        answer.levels[i].level = gpu.levels[i].level;
        answer.levels[i].flags = gpu.levels[i].flags;
        answer.levels[i].mode = gpu.levels[i].mode;
        answer.levels[i].voltageMv[slot] = voltages[i];
    }
}

DriverStatus CheckVoltageTableWrite(const VirtualGpu& g, const PstateVoltageTable& request,
                                    std::vector<std::uint32_t>& voltages) {
    const std::size_t slot = g.description->clockTableFormat == 4 ? 1 : 0;
    // Starts from a copy of the live voltages, so levels past levelCount keep their values and the
    // live state changes only when the caller assigns the result.
    voltages = g.model.ClockControls().levelVoltagesMv;
    // A levelCount of 0 is accepted and changes nothing.
    if (request.levelCount > std::min(voltages.size(), kVoltageTableLevels)) {
        return status::kInvalidArgument;
    }
    for (std::uint32_t i = 0; i < request.levelCount; ++i) {
        const std::uint32_t mv = request.levels[i].voltageMv[slot];
        if (mv < kLowestTableVoltageMv || mv > kHighestTableVoltageMv) {
            return status::kInvalidArgument;
        }
        voltages[i] = mv;
    }
    return status::kOk;
}

// The voltage list: the number of levels, then each level's voltage in mV, in table order.
void FillVoltageList(const VirtualGpu& g, VoltageList& answer) {
    const auto& voltages = g.model.ClockControls().levelVoltagesMv;
    constexpr std::size_t kWords = sizeof(answer.body) / sizeof(std::uint32_t);
    // One word is kept for the count, so at most kWords - 1 voltages fit.
    const std::size_t count = std::min({g.description->levels.size(), voltages.size(), kWords - 1});
    std::vector<std::uint32_t> words{static_cast<std::uint32_t>(count)};
    words.insert(words.end(), voltages.begin(),
                 voltages.begin() + static_cast<std::ptrdiff_t>(count));
    // Only the count and the listed voltages are copied; the rest of the body stays zero from
    // AnswerInto's zeroed answer.
    std::memcpy(answer.body, words.data(), words.size() * sizeof(std::uint32_t));
}

}  // namespace

namespace calls {

// Version 3 (and 1, the older layout without the over-voltage block) read; version 2 is for
// writing only.
DriverStatus GetPstates20(PhysicalGpuHandle gpu, PerfStates20Info* info) {
    return Driver().Call(InterfaceId(DriverFunction::GetPstates20), gpu, [&](VirtualGpu& g, int) {
        if (info == nullptr) {
            return status::kInvalidArgument;
        }
        // Checked here by hand, since two version words are accepted and CheckStructure takes one.
        if (info->version != kPstates20V3 && info->version != kPstates20V1) {
            return status::kIncompatibleStructVersion;
        }
        if (!g.model.Clocks().pstates20) {
            return status::kNotSupported;
        }
        // Built in a zeroed local and copied out only up to the caller's size, so a version 1
        // caller's shorter structure is not written past its end.
        PerfStates20Info answer{};
        answer.version = info->version;
        FillPstates20(g, answer);
        std::memcpy(info, &answer, Pstates20Size(info->version));
        return status::kOk;
    });
}

DriverStatus SetPstates20(PhysicalGpuHandle gpu, PerfStates20Info* info) {
    return Driver().Call(InterfaceId(DriverFunction::SetPstates20), gpu, [&](VirtualGpu& g, int) {
        if (info == nullptr) {
            return status::kInvalidArgument;
        }
        if (info->version != kPstates20V1 && info->version != kPstates20V2) {
            return status::kIncompatibleStructVersion;
        }
        if (!g.model.Clocks().pstates20) {
            return status::kNotSupported;
        }
        // Copied into a zeroed full-size structure, so for version 1 the fields past the older
        // size read as zero instead of from the caller's memory.
        PerfStates20Info request{};
        std::memcpy(&request, info, Pstates20Size(info->version));
        std::vector<DeltaChange> changes;
        if (const DriverStatus checked =
                CheckPstates20Write(g.model.Clocks(), g.model.ClockControls(), request,
                                    info->version == kPstates20V2, changes);
            checked != status::kOk) {
            return checked;
        }
        // Applied only after every entry passed, so a refused write changes nothing.
        for (const DeltaChange& change : changes) {
            *change.target = change.value;
        }
        return status::kOk;
    });
}

// The caller names the locks it wants (count and ids); each comes back with its type and value.
DriverStatus GetClockLocks(PhysicalGpuHandle gpu, ClockLocks* locks) {
    return Driver().Call(InterfaceId(DriverFunction::GetClockLocks), gpu, [&](VirtualGpu& g, int) {
        if (const DriverStatus checked = CheckStructure(locks, kClockLocksV2);
            checked != status::kOk) {
            return checked;
        }
        if (!g.model.Clocks().offsetClockControls) {
            return status::kNotSupported;
        }
        // A count beyond the entries array is refused before the loop indexes with it; a count of
        // 0 returns the structure unchanged.
        if (locks->count > std::size(locks->entries)) {
            return status::kInvalidArgument;
        }
        // Works on a copy, so an unknown lock id part way through leaves the caller's structure
        // untouched.
        ClockLocks answer = *locks;
        for (std::uint32_t i = 0; i < answer.count; ++i) {
            const ClockLockState* held =
                FindLock(g.model.ClockControls(), answer.entries[i].lockId);
            if (held == nullptr) {
                return status::kInvalidArgument;
            }
            answer.entries[i].lockType = held->lockType;
            answer.entries[i].value = held->value;
        }
        *locks = answer;
        return status::kOk;
    });
}

DriverStatus SetClockLocks(PhysicalGpuHandle gpu, ClockLocks* locks) {
    return Driver().Call(InterfaceId(DriverFunction::SetClockLocks), gpu, [&](VirtualGpu& g, int) {
        if (const DriverStatus checked = CheckStructure(locks, kClockLocksV2);
            checked != status::kOk) {
            return checked;
        }
        if (!g.model.Clocks().offsetClockControls) {
            return status::kNotSupported;
        }
        // Unlike GetClockLocks, an empty request is refused here.
        if (locks->count == 0 || locks->count > std::size(locks->entries)) {
            return status::kInvalidArgument;
        }
        ClockState& state = g.model.ClockControls();
        // Every entry is checked in this first pass before the second pass writes any, so the
        // locks change all together or not at all.
        for (std::uint32_t i = 0; i < locks->count; ++i) {
            const ClockLock& entry = locks->entries[i];
            if (FindLock(state, entry.lockId) == nullptr ||
                !LockTypeFits(entry.lockId, entry.lockType, entry.value)) {
                return status::kInvalidArgument;
            }
        }
        for (std::uint32_t i = 0; i < locks->count; ++i) {
            const ClockLock& entry = locks->entries[i];
            const bool released = entry.lockType == kLockTypeDisabled;
            *FindLock(state, entry.lockId) = {entry.lockId, entry.lockType,
                                              released ? 0 : entry.value};
        }
        return status::kOk;
    });
}

DriverStatus GetOverVoltagePercent(PhysicalGpuHandle gpu, OverVoltagePercent* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetOverVoltagePercent), gpu, [&](VirtualGpu& g, int) {
            // AnswerInto checks the structure first, so a wrong version gives -9 even on a card
            // without these controls, and the caller's structure is written only on success.
            return AnswerInto(info, kOverVoltagePercentV1, [&](OverVoltagePercent& answer) {
                if (!g.model.Clocks().offsetClockControls) {
                    return status::kNotSupported;
                }
                // SetOverVoltagePercent stores nothing above 100, so values it wrote fit the byte.
                answer.percent =
                    static_cast<std::uint8_t>(g.model.ClockControls().overVoltagePercent);
                return status::kOk;
            });
        });
}

DriverStatus SetOverVoltagePercent(PhysicalGpuHandle gpu, OverVoltagePercent* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::SetOverVoltagePercent), gpu, [&](VirtualGpu& g, int) {
            if (const DriverStatus checked = CheckStructure(info, kOverVoltagePercentV1);
                checked != status::kOk) {
                return checked;
            }
            if (!g.model.Clocks().offsetClockControls) {
                return status::kNotSupported;
            }
            // A refused percent leaves the stored value as it was.
            if (info->percent > kMaxOverVoltagePercent) {
                return status::kInvalidArgument;
            }
            g.model.ClockControls().overVoltagePercent = info->percent;
            return status::kOk;
        });
}

DriverStatus ClockClientClkDomainsGetInfo(PhysicalGpuHandle gpu, ClockClientDomainsInfo* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::ClockClientClkDomainsGetInfo), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(info, kDomainsInfoV1, [&](ClockClientDomainsInfo& answer) {
                const ClockCapabilities& caps = g.model.Clocks();
                if (!caps.offsetClockControls) {
                    return status::kNotSupported;
                }
                // Graphics points start at 0 and memory points follow at graphicsPoints, the
                // numbering PointDeltaRange and CheckCurveWrite rely on.
                FillCurveDomain(answer, kClockDomainGraphics, 0, caps.graphicsPoints,
                                caps.curveGraphicsDeltaKhz);
                FillCurveDomain(answer, kClockDomainMemory, caps.graphicsPoints, caps.memoryPoints,
                                caps.curveMemoryDeltaKhz);
                return status::kOk;
            });
        });
}

DriverStatus ClockClientClkVfPointsGetInfo(PhysicalGpuHandle gpu, ClockClientVfPointsInfo* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::ClockClientClkVfPointsGetInfo), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(info, kVfPointsInfoV1, [&](ClockClientVfPointsInfo& answer) {
                const ClockCapabilities& caps = g.model.Clocks();
                if (!caps.offsetClockControls) {
                    return status::kNotSupported;
                }
                // The answer starts zeroed, so mask bits past the card's points stay clear.
                for (std::uint32_t point = 0; point < caps.CurvePoints(); ++point) {
                    SetMaskBit(answer.pointMask, point);
                    answer.points[point].type =
                        caps.IsFixedPoint(point) ? kFixedPointType : kCurveTypeProgrammable;
                }
                return status::kOk;
            });
        });
}

// Only the points of the caller's mask are filled; the mask comes back as those that exist.
DriverStatus ClockClientClkVfPointsGetControl(PhysicalGpuHandle gpu,
                                              ClockClientVfPointsControl* control) {
    return Driver().Call(
        InterfaceId(DriverFunction::ClockClientClkVfPointsGetControl), gpu,
        [&](VirtualGpu& g, int) {
            if (const DriverStatus checked = CheckStructure(control, kVfPointsControlV2);
                checked != status::kOk) {
                return checked;
            }
            const ClockCapabilities& caps = g.model.Clocks();
            if (!caps.offsetClockControls) {
                return status::kNotSupported;
            }
            // A fresh zeroed answer means points outside the caller's mask come back zeroed, and
            // masked bits past the card's points are dropped.
            ClockClientVfPointsControl answer{};
            answer.version = control->version;
            // Indexed by point number, so it holds an offset for each of the card's points.
            const auto& offsets = g.model.ClockControls().curveOffsetsKhz;
            for (std::uint32_t point = 0; point < caps.CurvePoints(); ++point) {
                if (MaskHas(control->pointMask, point)) {
                    SetMaskBit(answer.pointMask, point);
                    answer.points[point].type =
                        caps.IsFixedPoint(point) ? kFixedPointType : kCurveTypeProgrammable;
                    answer.points[point].frequencyOffsetKhz = offsets[point];
                }
            }
            *control = answer;
            return status::kOk;
        });
}

DriverStatus ClockClientClkVfPointsSetControl(PhysicalGpuHandle gpu,
                                              ClockClientVfPointsControl* control) {
    return Driver().Call(
        InterfaceId(DriverFunction::ClockClientClkVfPointsSetControl), gpu,
        [&](VirtualGpu& g, int) {
            if (const DriverStatus checked = CheckStructure(control, kVfPointsControlV2);
                checked != status::kOk) {
                return checked;
            }
            if (!g.model.Clocks().offsetClockControls) {
                return status::kNotSupported;
            }
            std::vector<PointChange> changes;
            if (const DriverStatus checked = CheckCurveWrite(g.model.Clocks(), *control, changes);
                checked != status::kOk) {
                return checked;
            }
            // Reached only when CheckCurveWrite accepted every masked point.
            auto& offsets = g.model.ClockControls().curveOffsetsKhz;
            for (const PointChange& change : changes) {
                offsets[change.point] = change.offsetKhz;
            }
            return status::kOk;
        });
}

DriverStatus GetPstateVoltageTable(PhysicalGpuHandle gpu, PstateVoltageTable* table) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetPstateVoltageTable), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(table, kVoltageTableV3, [&](PstateVoltageTable& answer) {
                if (!g.model.Clocks().voltageTable) {
                    return status::kNotSupported;
                }
                FillVoltageTable(g, answer);
                return status::kOk;
            });
        });
}

// A write must follow the preparation call (else -1); a refused write still uses it up.
DriverStatus SetPstateVoltageTable(PhysicalGpuHandle gpu, PstateVoltageTable* table) {
    return Driver().Call(
        InterfaceId(DriverFunction::SetPstateVoltageTable), gpu, [&](VirtualGpu& g, int) {
            if (const DriverStatus checked = CheckStructure(table, kVoltageTableV3);
                checked != status::kOk) {
                return checked;
            }
            if (!g.model.Clocks().voltageTable) {
                return status::kNotSupported;
            }
            ClockState& state = g.model.ClockControls();
            // std::exchange reads and clears the flag in one step, so each preparation allows a
            // single write attempt.
            if (!std::exchange(state.voltageTableWritePrepared, false)) {
                return status::kError;
            }
            std::vector<std::uint32_t> voltages;
            if (const DriverStatus checked = CheckVoltageTableWrite(g, *table, voltages);
                checked != status::kOk) {
                return checked;
            }
            // The whole vector is replaced only after every level passed.
            state.levelVoltagesMv = voltages;
            return status::kOk;
        });
}

DriverStatus PrepareVoltageTableWrite(PhysicalGpuHandle gpu, VoltageTablePrepare* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::PrepareVoltageTableWrite), gpu, [&](VirtualGpu& g, int) {
            if (const DriverStatus checked = CheckStructure(info, kVoltageTablePrepareV1);
                checked != status::kOk) {
                return checked;
            }
            if (!g.model.Clocks().voltageTable) {
                return status::kNotSupported;
            }
            // Both arguments must match the expected constants; only then is the flag set.
            if (info->arguments[0] != kVoltageTablePrepareFirst ||
                info->arguments[1] != kVoltageTablePrepareSecond) {
                return status::kInvalidArgument;
            }
            // The flag lives in this GPU's clock state and is cleared by the next
            // SetPstateVoltageTable call that gets past its checks.
            g.model.ClockControls().voltageTableWritePrepared = true;
            return status::kOk;
        });
}

// The older cards' performance-state table: the call names the table by two numbers the driver
// does not check, and answers whether the card keeps one.
DriverStatus GetPstateTable(PhysicalGpuHandle gpu, std::uint32_t /*first*/,
                            std::uint32_t /*second*/) {
    return Driver().Call(InterfaceId(DriverFunction::GetPstateTable), gpu, [&](VirtualGpu& g, int) {
        // The two numbers are ignored; the answer depends only on whether the card has a voltage
        // table.
        return g.model.Clocks().voltageTable ? status::kOk : status::kNotSupported;
    });
}

DriverStatus GetVoltageList(PhysicalGpuHandle gpu, VoltageList* list) {
    return Driver().Call(InterfaceId(DriverFunction::GetVoltageList), gpu, [&](VirtualGpu& g, int) {
        return AnswerInto(list, kVoltageListV1, [&](VoltageList& answer) {
            if (!g.model.Clocks().voltageTable) {
                return status::kNotSupported;
            }
            FillVoltageList(g, answer);
            return status::kOk;
        });
    });
}

}  // namespace calls

void AddClockAnswers(Answers& answers) {
    // std::map::insert leaves an id already present untouched, so if another group added the same
    // interface id first, its answer stays.
    answers.insert({
        ORVEXA_ANSWER(GetPstates20),
        ORVEXA_ANSWER(SetPstates20),
        ORVEXA_ANSWER(GetClockLocks),
        ORVEXA_ANSWER(SetClockLocks),
        ORVEXA_ANSWER(GetOverVoltagePercent),
        ORVEXA_ANSWER(SetOverVoltagePercent),
        ORVEXA_ANSWER(ClockClientClkDomainsGetInfo),
        ORVEXA_ANSWER(ClockClientClkVfPointsGetInfo),
        ORVEXA_ANSWER(ClockClientClkVfPointsGetControl),
        ORVEXA_ANSWER(ClockClientClkVfPointsSetControl),
        ORVEXA_ANSWER(GetPstateVoltageTable),
        ORVEXA_ANSWER(SetPstateVoltageTable),
        ORVEXA_ANSWER(PrepareVoltageTableWrite),
        ORVEXA_ANSWER(GetPstateTable),
        ORVEXA_ANSWER(GetVoltageList),
    });
}

}  // namespace orvexa::vdriver
