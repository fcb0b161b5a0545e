// Driver functions for all clock frequencies, utilisation, voltage rails and domains, the current
// performance state and the newer fan-cooler interface's information and status. Every answer
// comes from the live model; the description says which of these sensors the card has.
#include <algorithm>
#include <cmath>

#include "vdriver/calls.h"

namespace orvexa::vdriver {
namespace {

// Each version word pairs a structure type with its version constant. AnswerSensor hands it to
// AnswerInto together with the caller's structure.
constexpr std::uint32_t kAllClockFrequenciesV3 =
    VersionWord<AllClockFrequencies>(kAllClockFrequenciesVersion);
constexpr std::uint32_t kDynamicPstatesInfoV1 =
    VersionWord<DynamicPstatesInfo>(kDynamicPstatesInfoVersion);
constexpr std::uint32_t kVoltageRailStatusV1 =
    VersionWord<VoltageRailStatus>(kVoltageRailStatusVersion);
constexpr std::uint32_t kVoltageDomainStatusV1 =
    VersionWord<VoltageDomainStatus>(kVoltageDomainStatusVersion);
constexpr std::uint32_t kFanCoolersInfoV1 = VersionWord<FanCoolersInfo>(kFanCoolersInfoVersion);
constexpr std::uint32_t kFanCoolersStatusV1 =
    VersionWord<FanCoolersStatus>(kFanCoolersStatusVersion);

// In FillClocks, kClockTypeBase selects the loaded level's current clocks and kClockTypeBoost its
// maximum clocks. kClockTypeCurrent selects the live clocks.
constexpr std::uint32_t kClockTypeBase = 1;
constexpr std::uint32_t kClockTypeBoost = 2;
// kPresent marks an entry or a flag as set in the structures filled below.
constexpr std::uint32_t kPresent = 1;
// GetCurrentPstate reports only these two states, choosing between them by where the live graphics
// clock stands in the idle-to-loaded span.
constexpr std::int32_t kPstateLoaded = 0;
constexpr std::int32_t kPstateIdle = 8;
constexpr double kVoltageStepUv = 6250.0;  // the voltage controllers move in 6.25 mV steps

// Utilisation domains: graphics, frame buffer, video engine, bus. The frame buffer and the bus
// are busy in proportion to the graphics load on these cards; the video engine idles.
constexpr std::array<double, 4> kUtilisationShareOfLoad{1.0, 0.6, 0.0, 0.15};

// The clocks of one performance level as the description gives them.
struct LevelClocks {
    // Current clocks in kHz. A domain the level does not list stays 0, and SetClock then leaves it
    // out of the answer.
    double graphicsKhz = 0;
    double memoryKhz = 0;
    double processorKhz = 0;
    // Maximum clocks in kHz. ClocksOf substitutes the current clock when the description gives a
    // maximum of 0.
    double graphicsMaxKhz = 0;
    double memoryMaxKhz = 0;
    double processorMaxKhz = 0;
};

// Picks the graphics, memory and processor domains out of the level's list and ignores other
// domain ids. If a domain is listed twice, its last entry wins.
LevelClocks ClocksOf(const PerformanceLevelDescription& level) {
    LevelClocks clocks;
    for (const auto& domain : level.domains) {
        // A maximum of 0 is replaced by the current clock. For example, currentKhz 1500000 with
        // maxKhz 0 makes the boost query report 1500000.
        const double maxKhz = domain.maxKhz != 0 ? domain.maxKhz : domain.currentKhz;
        if (domain.domain == kClockDomainGraphics) {
            clocks.graphicsKhz = domain.currentKhz;
            clocks.graphicsMaxKhz = maxKhz;
        } else if (domain.domain == kClockDomainMemory) {
            clocks.memoryKhz = domain.currentKhz;
            clocks.memoryMaxKhz = maxKhz;
        } else if (domain.domain == kClockDomainProcessor) {
            clocks.processorKhz = domain.currentKhz;
            clocks.processorMaxKhz = maxKhz;
        }
    }
    return clocks;
}

// The idle level has the lowest graphics clock and the loaded level the highest, as in the live
// model, which moves the graphics clock between the two.
struct ClockSpan {
    LevelClocks idle;
    LevelClocks loaded;
};

// Scans the levels once, keeping the one with the lowest graphics clock as idle and the highest as
// loaded. Only strict comparisons replace a level, so on a tie the earlier level wins. With no
// levels, both ends stay zero.
ClockSpan SpanOf(const GpuDescription& gpu) {
    ClockSpan span;
    // first seeds both ends from the first level, so no sentinel clock value is needed.
    bool first = true;
    for (const auto& level : gpu.levels) {
        const LevelClocks clocks = ClocksOf(level);
        if (first || clocks.graphicsKhz < span.idle.graphicsKhz) {
            span.idle = clocks;
        }
        if (first || clocks.graphicsKhz > span.loaded.graphicsKhz) {
            span.loaded = clocks;
        }
        first = false;
    }
    return span;
}

// Where the live graphics clock stands between idle (0) and loaded (1); a card with one clock
// always runs loaded.
double LoadedShare(const VirtualGpu& g) {
    // Worked example: idle 300000 kHz, loaded 1500000 kHz and live 900000 kHz give (900000 -
    // 300000) / 1200000 = 0.5.
    const ClockSpan span = SpanOf(*g.description);
    const double width = span.loaded.graphicsKhz - span.idle.graphicsKhz;
    // The width is zero or negative when there are no levels, one level, or equal graphics clocks.
    // Dividing would then be meaningless, so the card counts as fully loaded.
    if (width <= 0) {
        return 1.0;
    }
    // The clamp pins a live clock outside the described span to 0 or 1.
    return std::clamp((g.model.Value(Reading::GraphicsKhz) - span.idle.graphicsKhz) / width, 0.0,
                      1.0);
}

// Interpolates the core voltage between the description's idle and loaded values by LoadedShare,
// snapped to whole steps above the idle voltage.
std::uint32_t CoreVoltageUv(const VirtualGpu& g) {
    const ReadingsDescription& readings = g.description->readings;
    // Worked example: idle 800000 uV, loaded 1050000 uV and share 0.5 give 125000 / 6250 = 20
    // steps, so the result is 925000 uV.
    const double width = static_cast<double>(readings.coreLoadedUv - readings.coreIdleUv);
    const double steps = std::round(width * LoadedShare(g) / kVoltageStepUv);
    // The min stops rounding from overshooting the loaded voltage. For example, a width of 10000
    // at share 1 rounds 1.6 up to 2 steps (12500), which is cut back to 10000.
    const double uv = std::min(readings.coreIdleUv + steps * kVoltageStepUv,
                               static_cast<double>(readings.coreLoadedUv));
    return static_cast<std::uint32_t>(uv);
}

// Rounds to the nearest integer and floors negatives at 0 before the unsigned cast, so a negative
// model reading reports 0.
std::uint32_t Rounded(double value) {
    return static_cast<std::uint32_t>(std::max(std::lround(value), 0L));
}

// Only a positive clock is written, with the domain id used directly as the array index. A zero or
// negative clock leaves that slot untouched, so it is not marked present here.
void SetClock(AllClockFrequencies& answer, std::uint32_t domain, double khz) {
    if (khz > 0) {
        answer.domains[domain] = {kPresent, Rounded(khz)};
    }
}

// Current clocks come from the live model; the processor clock keeps the loaded level's ratio
// to the graphics clock.
DriverStatus FillClocks(const VirtualGpu& g, std::uint32_t clockType, AllClockFrequencies& answer) {
    // Base and boost answers both come from the loaded level. An unknown clock type returns
    // kInvalidArgument, but only after clockType has been stored in the answer.
    const ClockSpan span = SpanOf(*g.description);
    const LevelClocks& top = span.loaded;
    answer.clockType = clockType;
    if (clockType == kClockTypeCurrent) {
        const double graphics = g.model.Value(Reading::GraphicsKhz);
        // Worked example: loaded graphics 1500000 and processor 3000000 give a ratio of 2, so a
        // live graphics clock of 900000 reports a processor clock of 1800000. With no loaded
        // graphics clock the ratio is 0, and SetClock skips the processor.
        const double ratio = top.graphicsKhz > 0 ? top.processorKhz / top.graphicsKhz : 0.0;
        SetClock(answer, kClockDomainGraphics, graphics);
        SetClock(answer, kClockDomainMemory, g.model.Value(Reading::MemoryKhz));
        SetClock(answer, kClockDomainProcessor, graphics * ratio);
    } else if (clockType == kClockTypeBase) {
        SetClock(answer, kClockDomainGraphics, top.graphicsKhz);
        SetClock(answer, kClockDomainMemory, top.memoryKhz);
        SetClock(answer, kClockDomainProcessor, top.processorKhz);
    } else if (clockType == kClockTypeBoost) {
        SetClock(answer, kClockDomainGraphics, top.graphicsMaxKhz);
        SetClock(answer, kClockDomainMemory, top.memoryMaxKhz);
        SetClock(answer, kClockDomainProcessor, top.processorMaxKhz);
    } else {
        return status::kInvalidArgument;
    }
    return status::kOk;
}

// Each of the four domains reports the live load scaled by its share, rounded and capped at 100.
// For example, a load of 80 gives 80, 48, 0 and 12. A zero share is still marked present.
void FillUtilisation(const VirtualGpu& g, DynamicPstatesInfo& answer) {
    answer.flags = kPresent;  // dynamic performance states are on
    const double load = g.model.Value(Reading::LoadPercent);
    for (std::size_t d = 0; d < kUtilisationShareOfLoad.size(); ++d) {
        answer.domains[d].present = kPresent;
        answer.domains[d].percent =
            std::min<std::uint32_t>(Rounded(load * kUtilisationShareOfLoad[d]), 100);
    }
}

// Rail 0 carries the interpolated core voltage, and every further rail carries the description's
// fixed otherVoltageUv. The count is taken straight from the description.
void FillRails(const VirtualGpu& g, VoltageRailStatus& answer) {
    const ReadingsDescription& readings = g.description->readings;
    answer.count = readings.voltageRails;
    for (std::uint32_t i = 0; i < readings.voltageRails; ++i) {
        answer.voltageUv[i] = i == 0 ? CoreVoltageUv(g) : readings.otherVoltageUv;
    }
}

// Uses the same split as FillRails: domain 0 gets the core voltage and the rest get
// otherVoltageUv. Each domain id equals its index.
void FillDomains(const VirtualGpu& g, VoltageDomainStatus& answer) {
    const ReadingsDescription& readings = g.description->readings;
    answer.count = readings.voltageDomains;
    for (std::uint32_t i = 0; i < readings.voltageDomains; ++i) {
        answer.domains[i].domainId = i;
        answer.domains[i].voltageUv = i == 0 ? CoreVoltageUv(g) : readings.otherVoltageUv;
    }
}

// Caps the described coolers at kMaxFanCoolers, and both fan fills loop to this count. Described
// coolers beyond the cap are not reported.
std::uint32_t FanCoolerCount(const GpuDescription& gpu) {
    return static_cast<std::uint32_t>(std::min(gpu.coolers.size(), kMaxFanCoolers));
}

// Every reported cooler shares the card's tachometer flag and the thermal model's maximum fan
// speed. Cooler ids run from 1, not 0.
void FillFanCoolersInfo(const VirtualGpu& g, FanCoolersInfo& answer) {
    const GpuDescription& gpu = *g.description;
    answer.flags = kPresent;  // supported
    answer.count = FanCoolerCount(gpu);
    for (std::uint32_t i = 0; i < answer.count; ++i) {
        FanCoolerInfo& cooler = answer.coolers[i];
        cooler.coolerId = i + 1;
        cooler.tachometerSupported = gpu.hasTachometer ? 1 : 0;
        cooler.tachometerMaxRpm = g.model.Thermal().maxFanRpm;
    }
}

// All coolers move the one fan of the live model; each reports it within its own level range.
void FillFanCoolersStatus(const VirtualGpu& g, FanCoolersStatus& answer) {
    const GpuDescription& gpu = *g.description;
    answer.count = FanCoolerCount(gpu);
    // Without a tachometer, every cooler reports an rpmCurr of 0.
    const std::uint32_t rpm = gpu.hasTachometer ? Rounded(g.model.Value(Reading::FanRpm)) : 0;
    // A manual level set on the model takes precedence over the live automatic level. The chosen
    // level is then rounded and capped at 100 for every cooler's target.
    const double level = g.model.ManualFanLevel().value_or(g.model.Value(Reading::FanLevelPercent));
    for (std::uint32_t i = 0; i < answer.count; ++i) {
        FanCoolerStatus& cooler = answer.coolers[i];
        cooler.coolerId = i + 1;
        cooler.rpmCurr = rpm;
        // Minimum and maximum come from each cooler's own description entry, while the target is
        // the same for all coolers.
        cooler.levelMin = gpu.coolers[i].minLevelPercent;
        cooler.levelMax = gpu.coolers[i].maxLevelPercent;
        cooler.levelTarget = std::min<std::uint32_t>(Rounded(level), 100);
    }
}

// Checks the structure (-5, -9) before whether the card has the sensor at all (-104).
template <typename T, typename Fill>
DriverStatus AnswerSensor(T* info, std::uint32_t versionWord, bool present, Fill&& fill) {
    // fill's own status passes straight through, so FillClocks can still answer kInvalidArgument
    // for an unknown clock type on a card that has the sensor.
    return AnswerInto(info, versionWord,
                      [&](T& answer) { return present ? fill(answer) : status::kNotSupported; });
}

}  // namespace

namespace calls {

// The requested clockType is read from the caller's *info inside the fill, so it is only consulted
// once AnswerInto has accepted the structure.
DriverStatus GetAllClockFrequencies(PhysicalGpuHandle gpu, AllClockFrequencies* info) {
    return Driver().Call(InterfaceId(DriverFunction::GetAllClockFrequencies), gpu,
                         [&](VirtualGpu& g, int) {
                             const bool present = g.description->readings.clockFrequencies;
                             return AnswerSensor(info, kAllClockFrequenciesV3, present,
                                                 [&](AllClockFrequencies& answer) {
                                                     return FillClocks(g, info->clockType, answer);
                                                 });
                         });
}

// Answers only when the description sets the utilisation flag. The fill itself always returns kOk.
DriverStatus GetDynamicPstatesInfo(PhysicalGpuHandle gpu, DynamicPstatesInfo* info) {
    return Driver().Call(InterfaceId(DriverFunction::GetDynamicPstatesInfo), gpu,
                         [&](VirtualGpu& g, int) {
                             const bool present = g.description->readings.utilisation;
                             return AnswerSensor(info, kDynamicPstatesInfoV1, present,
                                                 [&](DynamicPstatesInfo& answer) {
                                                     FillUtilisation(g, answer);
                                                     return status::kOk;
                                                 });
                         });
}

// Presence is a nonzero rail count, so a card described with zero rails answers kNotSupported
// rather than an empty list.
DriverStatus GetVoltageRailStatus(PhysicalGpuHandle gpu, VoltageRailStatus* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetVoltageRailStatus), gpu, [&](VirtualGpu& g, int) {
            const bool present = g.description->readings.voltageRails != 0;
            return AnswerSensor(info, kVoltageRailStatusV1, present, [&](auto& answer) {
                FillRails(g, answer);
                return status::kOk;
            });
        });
}

// Presence is a nonzero domain count, as with the rails. Domain ids in the answer are plain
// indices starting at 0.
DriverStatus GetVoltageDomainStatus(PhysicalGpuHandle gpu, VoltageDomainStatus* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetVoltageDomainStatus), gpu, [&](VirtualGpu& g, int) {
            const bool present = g.description->readings.voltageDomains != 0;
            return AnswerSensor(info, kVoltageDomainStatusV1, present, [&](auto& answer) {
                FillDomains(g, answer);
                return status::kOk;
            });
        });
}

// The 0.5 threshold splits the clock span in half. With idle 300000 and loaded 1500000 kHz, a live
// graphics clock of 900000 kHz or more reports kPstateLoaded, and anything lower reports
// kPstateIdle.
DriverStatus GetCurrentPstate(PhysicalGpuHandle gpu, std::int32_t* pstate) {
    return Driver().Call(InterfaceId(DriverFunction::GetCurrentPstate), gpu,
                         [&](VirtualGpu& g, int) {
                             // The pointer is checked before the sensor flag, so a null pstate
                             // gives kInvalidArgument even on a card without the sensor.
                             if (pstate == nullptr) {
                                 return status::kInvalidArgument;
                             }
                             if (!g.description->readings.performanceState) {
                                 return status::kNotSupported;
                             }
                             *pstate = LoadedShare(g) >= 0.5 ? kPstateLoaded : kPstateIdle;
                             return status::kOk;
                         });
}

// Cooler info and cooler status both depend on the same fanCoolers flag, so a card supports both
// calls or neither.
DriverStatus GetFanCoolersInfo(PhysicalGpuHandle gpu, FanCoolersInfo* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetFanCoolersInfo), gpu, [&](VirtualGpu& g, int) {
            const bool present = g.description->readings.fanCoolers;
            return AnswerSensor(info, kFanCoolersInfoV1, present, [&](auto& answer) {
                FillFanCoolersInfo(g, answer);
                return status::kOk;
            });
        });
}

DriverStatus GetFanCoolersStatus(PhysicalGpuHandle gpu, FanCoolersStatus* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetFanCoolersStatus), gpu, [&](VirtualGpu& g, int) {
            const bool present = g.description->readings.fanCoolers;
            return AnswerSensor(info, kFanCoolersStatusV1, present, [&](auto& answer) {
                FillFanCoolersStatus(g, answer);
                return status::kOk;
            });
        });
}

}  // namespace calls

// Adds each of the seven calls defined in this file to the given answers through ORVEXA_ANSWER.
void AddReadingAnswers(Answers& answers) {
    answers.insert({
        ORVEXA_ANSWER(GetAllClockFrequencies),
        ORVEXA_ANSWER(GetDynamicPstatesInfo),
        ORVEXA_ANSWER(GetVoltageRailStatus),
        ORVEXA_ANSWER(GetVoltageDomainStatus),
        ORVEXA_ANSWER(GetCurrentPstate),
        ORVEXA_ANSWER(GetFanCoolersInfo),
        ORVEXA_ANSWER(GetFanCoolersStatus),
    });
}

}  // namespace orvexa::vdriver
