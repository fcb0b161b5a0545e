// Driver functions for the fan-cooler control of the newer fan interface. Every cooler of a GPU
// moves the live model's one fan: an active simulated level is its manual level, and clearing
// it hands the fan back to the driver's automatic curve. The control reads back what the fan
// does now, whoever set it.
#include <algorithm>
#include <cmath>
#include <span>

#include "vdriver/calls.h"

namespace orvexa::vdriver {
namespace {

constexpr std::uint32_t kFanCoolersControlV1 =
    VersionWord<FanCoolersControl>(kFanCoolersControlVersion);
constexpr std::uint32_t kLevelSimActive = 0x1;

std::uint32_t FanCoolerCount(const GpuDescription& gpu) {
    return static_cast<std::uint32_t>(std::min(gpu.coolers.size(), kMaxFanCoolers));
}

void FillControl(const VirtualGpu& g, FanCoolersControl& answer) {
    answer.count = FanCoolerCount(*g.description);
    const std::optional<double> manual = g.model.ManualFanLevel();
    const long level = manual ? std::lround(*manual) : 0L;
    for (std::uint32_t i = 0; i < answer.count; ++i) {
        FanCoolerControl& cooler = answer.coolers[i];
        cooler.coolerId = i + 1;
        cooler.levelSim = static_cast<std::uint32_t>(std::clamp(level, 0L, 100L));
        cooler.controlMode = manual ? kLevelSimActive : 0;
    }
}

// Every entry must name a cooler of the card (ids 1, 2, ...), and an active level must lie in
// that cooler's range; otherwise -5 and nothing changes.
DriverStatus CheckControl(const GpuDescription& gpu, const FanCoolersControl& control) {
    if (control.count == 0 || control.count > kMaxFanCoolers) {
        return status::kInvalidArgument;
    }
    const std::uint32_t coolers = FanCoolerCount(gpu);
    for (const FanCoolerControl& entry : std::span(control.coolers, control.count)) {
        if (entry.coolerId == 0 || entry.coolerId > coolers) {
            return status::kInvalidArgument;
        }
        const CoolerDescription& cooler = gpu.coolers[entry.coolerId - 1];
        const bool active = (entry.controlMode & kLevelSimActive) != 0;
        if (active &&
            (entry.levelSim < cooler.minLevelPercent || entry.levelSim > cooler.maxLevelPercent)) {
            return status::kInvalidArgument;
        }
    }
    return status::kOk;
}

// The coolers share one fan: the first entry decides, as with the older cooler levels.
void DriveFan(LiveModel& model, const FanCoolerControl& entry) {
    if ((entry.controlMode & kLevelSimActive) != 0) {
        model.SetManualFanLevel(entry.levelSim);
    } else {
        model.SetManualFanLevel(std::nullopt);
    }
}

}  // namespace

namespace calls {

DriverStatus GetFanCoolersControl(PhysicalGpuHandle gpu, FanCoolersControl* control) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetFanCoolersControl), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(control, kFanCoolersControlV1, [&](FanCoolersControl& answer) {
                if (!g.description->readings.fanCoolers) {
                    return status::kNotSupported;
                }
                FillControl(g, answer);
                return status::kOk;
            });
        });
}

DriverStatus SetFanCoolersControl(PhysicalGpuHandle gpu, FanCoolersControl* control) {
    return Driver().Call(
        InterfaceId(DriverFunction::SetFanCoolersControl), gpu, [&](VirtualGpu& g, int) {
            if (const DriverStatus checked = CheckStructure(control, kFanCoolersControlV1);
                checked != status::kOk) {
                return checked;
            }
            if (!g.description->readings.fanCoolers) {
                return status::kNotSupported;
            }
            if (const DriverStatus checked = CheckControl(*g.description, *control);
                checked != status::kOk) {
                return checked;
            }
            DriveFan(g.model, control->coolers[0]);
            return status::kOk;
        });
}

}  // namespace calls

void AddFanCoolerAnswers(Answers& answers) {
    answers.insert({
        ORVEXA_ANSWER(GetFanCoolersControl),
        ORVEXA_ANSWER(SetFanCoolersControl),
    });
}

}  // namespace orvexa::vdriver
