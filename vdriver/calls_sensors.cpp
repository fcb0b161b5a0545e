// Clocks and sensors: the performance clock table from the description, the thermal sensor and
// the fan tachometer from the live model.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vdriver/calls.h"

namespace orvexa::vdriver {
namespace {

// These version words cover the two structures answered through AnswerInto. The tachometer call
// writes a bare integer and needs none.
constexpr std::uint32_t kPerfClockTableV2 = VersionWord<PerfClockTable>(kPerfClockTableVersion);
constexpr std::uint32_t kThermalSettingsV2 = VersionWord<ThermalSettings>(kThermalSettingsVersion);
// The one sensor is always reported with this controller value and the fixed default range from
// kDefaultMinC to kDefaultMaxC.
constexpr std::uint32_t kInternalThermalController = 1;
constexpr std::int32_t kDefaultMinC = 0;
constexpr std::int32_t kDefaultMaxC = 127;

// Copies one described level field by field. Output slot d follows the description's domain order,
// not the domain id.
void FillLevel(const PerformanceLevelDescription& level, PerfClockLevel& out) {
    out.level = level.level;
    out.flags = level.flags;
    out.mode = level.mode;
    for (std::size_t d = 0; d < level.domains.size(); ++d) {
        const ClockDomainDescription& domain = level.domains[d];
        out.domains[d].domain = domain.domain;
        out.domains[d].currentKhz = domain.currentKhz;
        out.domains[d].minKhz = domain.minKhz;
        out.domains[d].maxKhz = domain.maxKhz;
    }
}

// Returns the first graphics domain's current clock, or 0 when the level lists no graphics domain.
std::uint32_t GraphicsKhzOf(const PerformanceLevelDescription& level) {
    for (const auto& domain : level.domains) {
        if (domain.domain == kClockDomainGraphics) {
            return domain.currentKhz;
        }
    }
    return 0;
}

// The level whose graphics clock is nearest the clock the GPU runs at now.
std::size_t ActiveLevel(const GpuDescription& description, const LiveModel& model) {
    // A bestGap of -1 marks that no level has been seen yet, and strict less-than keeps the
    // earlier level on a tie. For example, with levels at 300000 and 1500000 and a live clock of
    // 1000000, the gaps are 700000 and 500000, so index 1 is chosen. With no levels, index 0 is
    // returned.
    const double live = model.Value(Reading::GraphicsKhz);
    std::size_t best = 0;
    double bestGap = -1;
    for (std::size_t i = 0; i < description.levels.size(); ++i) {
        const double gap = std::fabs(GraphicsKhzOf(description.levels[i]) - live);
        if (bestGap < 0 || gap < bestGap) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}

// Lists the active index first, then every other index in ascending order, each exactly once. For
// example, count 4 with active 2 gives 2, 0, 1, 3. The list is empty when count is 0.
std::vector<std::size_t> LevelOrder(std::size_t count, std::size_t active) {
    std::vector<std::size_t> order;
    if (count == 0) {
        return order;
    }
    order.push_back(active);
    for (std::size_t i = 0; i < count; ++i) {
        if (i != active) {
            order.push_back(i);
        }
    }
    return order;
}

// Overwrites only graphics domains whose described clock is nonzero, using the live clock rounded
// to whole kHz. Domains described as 0 stay 0.
void ShowLiveClocks(const LiveModel& model, PerfClockLevel& level) {
    for (auto& domain : level.domains) {
        if (domain.domain == kClockDomainGraphics && domain.currentKhz != 0) {
            domain.currentKhz =
                static_cast<std::uint32_t>(std::lround(model.Value(Reading::GraphicsKhz)));
        }
    }
}

}  // namespace

namespace calls {

// The level the GPU runs at now comes first, carrying the live clocks; the others follow in the
// description's order. The parser has kept the description within 10 levels of 32 domains.
DriverStatus GetPerfClockTable(PhysicalGpuHandle gpu, std::uint32_t /*flags*/,
                               PerfClockTable* table) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetPerfClockTable), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(table, kPerfClockTableV2, [&](PerfClockTable& answer) {
                const GpuDescription& description = *g.description;
                answer.format = description.clockTableFormat;
                answer.levelCount = static_cast<std::uint32_t>(description.levels.size());
                // The active index is computed once, so the same level both takes the first slot
                // and receives the live clocks.
                const std::size_t active = ActiveLevel(description, g.model);
                std::size_t slot = 0;
                for (const std::size_t i : LevelOrder(description.levels.size(), active)) {
                    const auto& level = description.levels[i];
                    FillLevel(level, answer.levels[slot]);
                    if (i == active) {
                        ShowLiveClocks(g.model, answer.levels[slot]);
                    }
                    ++slot;
                    // domainCount grows to the largest number of domains listed by any level.
                    answer.domainCount = std::max(answer.domainCount,
                                                  static_cast<std::uint32_t>(level.domains.size()));
                }
                return status::kOk;
            });
        });
}

// The card has one sensor, index 0; index 15 asks for all of them.
DriverStatus GetThermalSettings(PhysicalGpuHandle gpu, std::int32_t sensorIndex,
                                ThermalSettings* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetThermalSettings), gpu, [&](VirtualGpu& g, int) {
            // Any index other than 0 or kAllThermalSensors is refused before the structure is
            // checked.
            if (sensorIndex != 0 && sensorIndex != kAllThermalSensors) {
                return status::kInvalidArgument;
            }
            return AnswerInto(info, kThermalSettingsV2, [&](ThermalSettings& answer) {
                answer.count = 1;
                ThermalSensor& sensor = answer.sensors[0];
                sensor.controller = kInternalThermalController;
                sensor.defaultMinC = kDefaultMinC;
                sensor.defaultMaxC = kDefaultMaxC;
                // The live temperature is rounded to the nearest degree. The target comes from the
                // description, not from the model.
                sensor.currentC =
                    static_cast<std::int32_t>(std::lround(g.model.Value(Reading::TemperatureC)));
                sensor.target = g.description->thermal.sensorTarget;
                return status::kOk;
            });
        });
}

// Checks the pointer first, then the tachometer flag. The live rpm is rounded and floored at 0
// before the unsigned store.
DriverStatus GetTachReading(PhysicalGpuHandle gpu, std::uint32_t* rpm) {
    return Driver().Call(InterfaceId(DriverFunction::GetTachReading), gpu, [&](VirtualGpu& g, int) {
        if (rpm == nullptr) {
            return status::kInvalidArgument;
        }
        if (!g.description->hasTachometer) {
            return status::kNotSupported;
        }
        const long value = std::lround(g.model.Value(Reading::FanRpm));
        *rpm = static_cast<std::uint32_t>(std::max(value, 0L));
        return status::kOk;
    });
}

}  // namespace calls
}  // namespace orvexa::vdriver
