// The driver's cooler interface: cooler settings, manual levels and their restore, the fan
// capability flags and the on-card device control. All coolers of a GPU move the live model's
// one fan.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "vdriver/calls.h"

namespace orvexa::vdriver {
namespace {

// Caller structures carry one of these words in their version field, and each call compares
// against them. Settings accept either the version 4 or the version 3 word, while levels, fan
// capability and device control accept one word each.
constexpr std::uint32_t kCoolerSettingsV4 = VersionWord<CoolerSettings>(kCoolerSettingsVersion);
constexpr std::uint32_t kCoolerSettingsV3 =
    VersionWord<CoolerSettingsV3>(kCoolerSettingsOlderVersion);
constexpr std::uint32_t kCoolerLevelsV1 = VersionWord<CoolerLevels>(kCoolerLevelsVersion);
constexpr std::uint32_t kFanCapabilityV1 = VersionWord<FanCapability>(kFanCapabilityVersion);
constexpr std::uint32_t kDeviceControlV1 = VersionWord<DeviceControl>(kDeviceControlVersion);
constexpr std::uint32_t kCoolerTypeFan = 1;
constexpr std::uint32_t kInternalCoolerController = 1;
constexpr std::uint32_t kSettableControlType = 1;

CoolerEntry Entry(const CoolerDescription& cooler, const LiveModel& model) {
    CoolerEntry entry{};
    entry.type = kCoolerTypeFan;
    entry.controller = kInternalCoolerController;
    entry.defaultMinLevel = entry.currentMinLevel = cooler.minLevelPercent;
    entry.defaultMaxLevel = entry.currentMaxLevel = cooler.maxLevelPercent;
    const long level = std::lround(model.Value(Reading::FanLevelPercent));
    entry.currentLevel = static_cast<std::uint32_t>(std::clamp(level, 0L, 100L));
    entry.defaultPolicy = cooler.defaultPolicy;
    // The policy is manual for every cooler while the model holds a manual fan level, whichever
    // cooler it was set through.
    entry.currentPolicy = model.ManualFanLevel() ? kCoolerPolicyManual : cooler.defaultPolicy;
    entry.target = kThermalTargetGpu;
    entry.controlType = cooler.controlType;
    // The flag follows the rounded level, so a reading of 0.4 rounds to 0 and marks the cooler
    // inactive.
    entry.active = entry.currentLevel != 0 ? 1 : 0;
    return entry;
}

// The coolers a cooler index names: index 7 all of them, otherwise that one; -5 past the last.
DriverStatus SelectCoolers(const GpuDescription& gpu, std::uint32_t coolerIndex,
                           std::vector<std::size_t>& selected) {
    // The indices are appended, and callers pass an empty vector. For a GPU with no coolers, the
    // all-coolers index still succeeds with nothing selected.
    if (coolerIndex == kAllCoolers) {
        for (std::size_t i = 0; i < gpu.coolers.size(); ++i) {
            selected.push_back(i);
        }
        return status::kOk;
    }
    // The bound is exclusive: with two coolers, index 2 is rejected.
    if (coolerIndex >= gpu.coolers.size()) {
        return status::kInvalidArgument;
    }
    selected.push_back(coolerIndex);
    return status::kOk;
}

// Version 3 entries are version 4 entries without the active flag, so the table is built once in
// the version 4 form and cut down for a version 3 caller.
void WriteCoolerSettings(const CoolerSettings& answer, CoolerSettings* info) {
    // The answer's version was copied from the caller's, so this picks the layout the caller asked
    // for.
    if (answer.version == kCoolerSettingsV4) {
        *info = answer;
        return;
    }
    CoolerSettingsV3 older{};
    older.version = answer.version;
    older.count = answer.count;
    // All slots are copied, including those past count, which stay zero from the answer's value
    // initialisation.
    std::copy_n(answer.coolers, kMaxCoolers, older.coolers);
    std::memcpy(info, &older, sizeof(older));  // the caller's storage is only this large
}

// One level request: the cooler and the level and policy asked for it.
struct LevelRequest {
    std::size_t cooler;
    CoolerLevel level;
};

// Checks the cooler before the policy, so a cooler whose control type is not settable is refused
// even for a non-manual request.
DriverStatus CheckRequest(const GpuDescription& gpu, const LevelRequest& request) {
    const CoolerDescription& cooler = gpu.coolers[request.cooler];
    if (cooler.controlType != kSettableControlType) {
        return status::kNotSupported;
    }
    const bool manual = request.level.policy == kCoolerPolicyManual;
    // Only a manual request has its level checked, against inclusive bounds. With limits 30 to
    // 100, the level 30 passes and 29 fails. Other policies ignore the level.
    if (manual && (request.level.level < cooler.minLevelPercent ||
                   request.level.level > cooler.maxLevelPercent)) {
        return status::kInvalidArgument;
    }
    return status::kOk;
}

// Index 7 takes one level entry per cooler, any other index the first entry for that cooler.
DriverStatus CollectRequests(const GpuDescription& gpu, std::uint32_t coolerIndex,
                             const CoolerLevels& levels, std::vector<LevelRequest>& requests) {
    std::vector<std::size_t> selected;
    if (const DriverStatus found = SelectCoolers(gpu, coolerIndex, selected);
        found != status::kOk) {
        return found;
    }
    if (selected.empty()) {
        return status::kNotSupported;  // a GPU without coolers has nothing to set
    }
    // Every request is checked before SetCoolerLevels touches the model, so one bad entry leaves
    // the fan unchanged.
    for (std::size_t i = 0; i < selected.size(); ++i) {
        // For a single index, the cooler comes from the index while its level always comes from
        // slot 0. For example, index 1 pairs cooler 1 with levels[0].
        const LevelRequest request{selected[i], levels.levels[coolerIndex == kAllCoolers ? i : 0]};
        if (const DriverStatus checked = CheckRequest(gpu, request); checked != status::kOk) {
            return checked;
        }
        requests.push_back(request);
    }
    return status::kOk;
}

// A manual policy pins the shared fan to the level. Any other policy clears the manual level.
void DriveFan(LiveModel& model, const CoolerLevel& level) {
    if (level.policy == kCoolerPolicyManual) {
        model.SetManualFanLevel(level.level);
    } else {
        model.SetManualFanLevel(std::nullopt);
    }
}

}  // namespace

namespace calls {

DriverStatus GetCoolerSettings(PhysicalGpuHandle gpu, std::uint32_t coolerIndex,
                               CoolerSettings* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetCoolerSettings), gpu, [&](VirtualGpu& g, int) {
            // Checked before the version field is read through the pointer.
            if (info == nullptr) {
                return status::kInvalidArgument;
            }
            if (info->version != kCoolerSettingsV4 && info->version != kCoolerSettingsV3) {
                return status::kIncompatibleStructVersion;
            }
            std::vector<std::size_t> selected;
            if (const DriverStatus found = SelectCoolers(*g.description, coolerIndex, selected);
                found != status::kOk) {
                return found;
            }
            // Built in the version 4 form whatever the caller's version, then narrowed by
            // WriteCoolerSettings.
            CoolerSettings answer{};
            answer.version = info->version;
            answer.count = static_cast<std::uint32_t>(selected.size());
            for (std::size_t i = 0; i < selected.size(); ++i) {
                // Slot i holds the i-th selected cooler, so a single-cooler query fills slot 0
                // whatever the index.
                answer.coolers[i] = Entry(g.description->coolers[selected[i]], g.model);
            }
            WriteCoolerSettings(answer, info);
            return status::kOk;
        });
}

DriverStatus SetCoolerLevels(PhysicalGpuHandle gpu, std::uint32_t coolerIndex,
                             CoolerLevels* levels) {
    return Driver().Call(
        InterfaceId(DriverFunction::SetCoolerLevels), gpu, [&](VirtualGpu& g, int) {
            if (const DriverStatus checked = CheckStructure(levels, kCoolerLevelsV1);
                checked != status::kOk) {
                return checked;
            }
            std::vector<LevelRequest> requests;
            if (const DriverStatus collected =
                    CollectRequests(*g.description, coolerIndex, *levels, requests);
                collected != status::kOk) {
                return collected;
            }
            // CollectRequests guarantees at least one request. With the all-coolers index, later
            // entries are validated but do not reach the fan.
            DriveFan(g.model, requests.front().level);  // the coolers share one fan
            return status::kOk;
        });
}

DriverStatus RestoreCoolerSettings(PhysicalGpuHandle gpu, const std::uint32_t* coolerList,
                                   std::uint32_t count) {
    return Driver().Call(
        InterfaceId(DriverFunction::RestoreCoolerSettings), gpu, [&](VirtualGpu& g, int) {
            // A GPU without coolers fails here even when no list is given.
            const auto& coolers = g.description->coolers;
            if (coolers.empty()) {
                return status::kNotSupported;
            }
            // A null list means every cooler, and count is then ignored. A non-null list is only
            // validated. Any accepted list, including one with count 0, clears the manual level
            // for the one shared fan.
            if (coolerList != nullptr) {
                // Checked before the list is read, so no more than kMaxCoolers indices are ever
                // examined.
                if (count > kMaxCoolers) {
                    return status::kInvalidArgument;
                }
                const bool allKnown = std::all_of(coolerList, coolerList + count,
                                                  [&](auto i) { return i < coolers.size(); });
                if (!allKnown) {
                    return status::kInvalidArgument;
                }
            }
            g.model.SetManualFanLevel(std::nullopt);
            return status::kOk;
        });
}

DriverStatus GetFanCapability(PhysicalGpuHandle gpu, FanCapability* info) {
    return Driver().Call(InterfaceId(DriverFunction::GetFanCapability), gpu,
                         [&](VirtualGpu& g, int) {
                             // AnswerInto receives the expected version word. The flags come
                             // unchanged from the GPU description, not from the live model.
                             return AnswerInto(info, kFanCapabilityV1, [&](FanCapability& answer) {
                                 answer.flags = g.description->fanCapabilityFlags;
                                 return status::kOk;
                             });
                         });
}

// The on-card devices need no switching on in the virtual machine: a well-formed request is
// simply accepted.
DriverStatus OnCardDeviceControl(PhysicalGpuHandle gpu, DeviceControl* control) {
    // The GPU is not used and nothing in the model changes. The result is just the structure
    // check.
    return Driver().Call(
        InterfaceId(DriverFunction::OnCardDeviceControl), gpu,
        [&](VirtualGpu&, int) { return CheckStructure(control, kDeviceControlV1); });
}

}  // namespace calls
}  // namespace orvexa::vdriver
