// Driver functions for power topology and policies, thermal policies. The policies start at the
// description's defaults; a write within the description's limits moves the live model's caps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "vdriver/calls.h"

namespace orvexa::vdriver {
namespace {

constexpr std::uint32_t kPowerTopologyInfoV1 =
    VersionWord<PowerTopologyInfo>(kPowerTopologyInfoVersion);
constexpr std::uint32_t kPowerTopologyStatusV1 =
    VersionWord<PowerTopologyStatus>(kPowerTopologyStatusVersion);
constexpr std::uint32_t kPowerPoliciesInfoV2 =
    VersionWord<PowerPoliciesInfo>(kPowerPoliciesInfoVersion);
constexpr std::uint32_t kPowerPoliciesStatusV2 =
    VersionWord<PowerPoliciesStatus>(kPowerPoliciesStatusVersion);
constexpr std::uint32_t kThermalPoliciesInfoV3 =
    VersionWord<ThermalPoliciesInfo>(kThermalPoliciesInfoVersion);
constexpr std::uint32_t kThermalPoliciesStatusV3 =
    VersionWord<ThermalPoliciesStatus>(kThermalPoliciesStatusVersion);
constexpr std::uint32_t kTotalGpuPowerChannel = 0;  // "TOTAL GPU POWER", the one channel
// Every thermal policy is reported with this controller value, whatever its description says.
constexpr std::uint32_t kInternalThermalController = 1;
constexpr std::uint8_t kThermalSupportedFlag = 0x1;
// Bit 0 of a thermal entry's flags. A write may set it only where the policy's
// acousticPreferenceAvailable is true.
constexpr std::uint32_t kPreferAcousticsFlag = 0x1;
// Percentages are carried in thousandths of a percent: 100% is 100000, and 87.5% is 87500.
constexpr double kPercentX1000 = 100'000.0;

// The position of the policy with `id` in the description's list.
template <typename Policy>
std::optional<std::size_t> PolicyIndex(const std::vector<Policy>& policies, std::uint32_t id) {
    // A linear search in which the first match wins when ids repeat; an unknown id gives nullopt.
    for (std::size_t i = 0; i < policies.size(); ++i) {
        if (policies[i].id == id) {
            return i;
        }
    }
    return std::nullopt;
}

// A written status names between one and four entries.
bool EntryCountFits(std::uint32_t count, std::size_t capacity) {
    // Zero is rejected as well as counts over capacity, which is kMaxPowerPolicies or
    // kMaxThermalPolicies depending on the caller.
    return count >= 1 && count <= capacity;
}

// Example: a rated power of 250 W with the model at 200 W gives a share of 0.8, rounded to 80000.
// A rated power of zero or less gives 0. Drawing more than the rated power reports over 100000,
// clamped only to the uint32 range.
std::uint32_t LivePowerPercentX1000(const LiveModel& model) {
    const double rated = model.RatedPowerW();
    const double share = rated > 0 ? model.Value(Reading::PowerW) / rated : 0.0;
    return static_cast<std::uint32_t>(
        std::clamp(std::lround(share * kPercentX1000), 0L, static_cast<long>(UINT32_MAX)));
}

// Only the limits are copied; the current setting is reported by the status calls.
void FillPowerPolicyInfo(const PowerPolicyDescription& policy, PowerPolicyInfo& out) {
    out.policyId = policy.id;
    out.minPercentX1000 = policy.minPercentX1000;
    out.defaultPercentX1000 = policy.defaultPercentX1000;
    out.maxPercentX1000 = policy.maxPercentX1000;
}

void FillThermalPolicyInfo(const ThermalPolicyDescription& policy, ThermalPolicyInfo& out) {
    out.policyId = policy.id;
    out.controller = kInternalThermalController;
    out.tempLimitMin = policy.minLimit;
    out.tempLimitDefault = policy.defaultLimit;
    out.tempLimitMax = policy.maxLimit;
    out.acousticPreferenceAvailable = policy.acousticPreferenceAvailable ? 1 : 0;
}

// One checked power entry: where its policy is and what it is to hold.
struct PowerChange {
    // The position in the description's list, which is also the index passed to the model's
    // SetPowerPolicy.
    std::size_t index;
    PowerPolicyState state;
};

// Every entry must name a known policy and stay within its limits, or nothing changes (-5).
DriverStatus CheckPowerEntries(const PowerDescription& power, const PowerPoliciesStatus& request,
                               std::vector<PowerChange>& changes) {
    // The count is checked first, so entries beyond it are never read.
    if (!EntryCountFits(request.count, kMaxPowerPolicies)) {
        return status::kInvalidArgument;
    }
    for (std::uint32_t i = 0; i < request.count; ++i) {
        const PowerPolicyStatus& entry = request.entries[i];
        // An unknown id rejects the whole request, including entries already checked, because the
        // caller applies changes only after every entry passes.
        const auto index = PolicyIndex(power.powerPolicies, entry.policyId);
        if (!index) {
            return status::kInvalidArgument;
        }
        const PowerPolicyDescription& policy = power.powerPolicies[*index];
        // Both bounds are inclusive: with min 50000 and max 120000, a value of 120000 passes and
        // 120001 fails.
        if (entry.currentPercentX1000 < policy.minPercentX1000 ||
            entry.currentPercentX1000 > policy.maxPercentX1000) {
            return status::kInvalidArgument;
        }
        // Power flags are stored as given, without checks. Two entries with the same id give two
        // changes to one index, and the later one is applied last.
        changes.push_back({*index, {entry.currentPercentX1000, entry.flags}});
    }
    return status::kOk;
}

struct ThermalChange {
    // The index into the description's thermal list, used again by the model's SetThermalPolicy.
    std::size_t index;
    ThermalPolicyState state;
};

// As for power; the temperature-priority flag only where the policy offers the preference.
DriverStatus CheckThermalEntries(const PowerDescription& power,
                                 const ThermalPoliciesStatus& request,
                                 std::vector<ThermalChange>& changes) {
    if (!EntryCountFits(request.count, kMaxThermalPolicies)) {
        return status::kInvalidArgument;
    }
    for (std::uint32_t i = 0; i < request.count; ++i) {
        const ThermalPolicyStatus& entry = request.entries[i];
        const auto index = PolicyIndex(power.thermalPolicies, entry.policyId);
        if (!index) {
            return status::kInvalidArgument;
        }
        const ThermalPolicyDescription& policy = power.thermalPolicies[*index];
        // Other flag bits are not checked; only the acoustic bit depends on the policy.
        const bool prefersAcoustics = (entry.flags & kPreferAcousticsFlag) != 0;
        if (entry.tempLimitCurrent < policy.minLimit || entry.tempLimitCurrent > policy.maxLimit ||
            (prefersAcoustics && !policy.acousticPreferenceAvailable)) {
            return status::kInvalidArgument;
        }
        // The whole flags word is stored, acoustic bit included.
        changes.push_back({*index, {entry.tempLimitCurrent, entry.flags}});
    }
    return status::kOk;
}

}  // namespace

namespace calls {

DriverStatus GetPowerTopologyInfo(PhysicalGpuHandle gpu, PowerTopologyInfo* info) {
    // The topology is fixed at one total-power channel for every GPU; the GPU's state is not
    // consulted.
    return Driver().Call(InterfaceId(DriverFunction::GetPowerTopologyInfo), gpu,
                         [&](VirtualGpu&, int) {
                             return AnswerInto(info, kPowerTopologyInfoV1, [](auto& answer) {
                                 answer.count = 1;
                                 answer.channelIds[0] = kTotalGpuPowerChannel;
                                 return status::kOk;
                             });
                         });
}

DriverStatus GetPowerTopologyStatus(PhysicalGpuHandle gpu, PowerTopologyStatus* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetPowerTopologyStatus), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(info, kPowerTopologyStatusV1, [&](PowerTopologyStatus& answer) {
                answer.count = 1;
                answer.channels[0].channelId = kTotalGpuPowerChannel;
                // This is a share of rated power, computed from the live model at call time.
                answer.channels[0].powerPercentX1000 = LivePowerPercentX1000(g.model);
                return status::kOk;
            });
        });
}

// A GPU whose description says the power policies are not supported reports no policies.
DriverStatus GetPowerPoliciesInfo(PhysicalGpuHandle gpu, PowerPoliciesInfo* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetPowerPoliciesInfo), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(info, kPowerPoliciesInfoV2, [&](PowerPoliciesInfo& answer) {
                const PowerDescription& power = g.model.Power();
                // Unlike the status calls, an unsupported GPU gets OK here, with the answer left
                // as AnswerInto prepared it.
                if (!power.powerSupported) {
                    return status::kOk;
                }
                answer.supported = 1;
                // The count is narrowed to a byte, and the loop writes one info slot per
                // description entry.
                answer.count = static_cast<std::uint8_t>(power.powerPolicies.size());
                for (std::size_t i = 0; i < power.powerPolicies.size(); ++i) {
                    FillPowerPolicyInfo(power.powerPolicies[i], answer.policies[i]);
                }
                return status::kOk;
            });
        });
}

DriverStatus GetPowerPoliciesStatus(PhysicalGpuHandle gpu, PowerPoliciesStatus* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetPowerPoliciesStatus), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(info, kPowerPoliciesStatusV2, [&](PowerPoliciesStatus& answer) {
                const PowerDescription& power = g.model.Power();
                if (!power.powerSupported) {
                    return status::kNotSupported;
                }
                // The model's states run parallel to the description's list: entry i pairs
                // description id i with model state i.
                const auto& states = g.model.PowerPolicies();
                answer.count = static_cast<std::uint32_t>(states.size());
                for (std::size_t i = 0; i < states.size(); ++i) {
                    answer.entries[i].policyId = power.powerPolicies[i].id;
                    answer.entries[i].flags = states[i].flags;
                    answer.entries[i].currentPercentX1000 = states[i].limitPercentX1000;
                }
                return status::kOk;
            });
        });
}

DriverStatus SetPowerPoliciesStatus(PhysicalGpuHandle gpu, PowerPoliciesStatus* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::SetPowerPoliciesStatus), gpu, [&](VirtualGpu& g, int) {
            // The structure is checked before support, so a malformed structure reports its
            // structure error even on a GPU without power policies.
            if (const DriverStatus checked = CheckStructure(info, kPowerPoliciesStatusV2);
                checked != status::kOk) {
                return checked;
            }
            if (!g.model.Power().powerSupported) {
                return status::kNotSupported;
            }
            // Changes are collected first and applied only after every entry passes, so a rejected
            // request leaves all policies as they were.
            std::vector<PowerChange> changes;
            if (const DriverStatus checked = CheckPowerEntries(g.model.Power(), *info, changes);
                checked != status::kOk) {
                return checked;
            }
            for (const PowerChange& change : changes) {
                g.model.SetPowerPolicy(change.index, change.state);
            }
            return status::kOk;
        });
}

// A GPU without thermal policies answers with the supported bit clear and no entries.
DriverStatus GetThermalPoliciesInfo(PhysicalGpuHandle gpu, ThermalPoliciesInfo* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::GetThermalPoliciesInfo), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(info, kThermalPoliciesInfoV3, [&](ThermalPoliciesInfo& answer) {
                const auto& policies = g.model.Power().thermalPolicies;
                // The supported flag follows only from whether the description lists any thermal
                // policies.
                answer.flags = policies.empty() ? 0 : kThermalSupportedFlag;
                // The count is narrowed to a byte, and the loop fills one info slot per thermal
                // policy.
                answer.count = static_cast<std::uint8_t>(policies.size());
                for (std::size_t i = 0; i < policies.size(); ++i) {
                    FillThermalPolicyInfo(policies[i], answer.policies[i]);
                }
                return status::kOk;
            });
        });
}

DriverStatus ClientThermalPoliciesGetStatus(PhysicalGpuHandle gpu, ThermalPoliciesStatus* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::ClientThermalPoliciesGetStatus), gpu, [&](VirtualGpu& g, int) {
            return AnswerInto(info, kThermalPoliciesStatusV3, [&](ThermalPoliciesStatus& answer) {
                const auto& policies = g.model.Power().thermalPolicies;
                // An empty policy list gives not-supported here, while the info call still answers
                // OK with the flag clear.
                if (policies.empty()) {
                    return status::kNotSupported;
                }
                // As with power, model state i belongs to description policy i.
                const auto& states = g.model.ThermalPolicies();
                answer.count = static_cast<std::uint32_t>(states.size());
                for (std::size_t i = 0; i < states.size(); ++i) {
                    answer.entries[i].policyId = policies[i].id;
                    answer.entries[i].tempLimitCurrent = states[i].limit;
                    answer.entries[i].flags = states[i].flags;
                }
                return status::kOk;
            });
        });
}

DriverStatus ClientThermalPoliciesSetStatus(PhysicalGpuHandle gpu, ThermalPoliciesStatus* info) {
    return Driver().Call(
        InterfaceId(DriverFunction::ClientThermalPoliciesSetStatus), gpu, [&](VirtualGpu& g, int) {
            // The order matches the power setter: structure, then support, then entries, then
            // all-or-nothing application.
            if (const DriverStatus checked = CheckStructure(info, kThermalPoliciesStatusV3);
                checked != status::kOk) {
                return checked;
            }
            if (g.model.Power().thermalPolicies.empty()) {
                return status::kNotSupported;
            }
            std::vector<ThermalChange> changes;
            if (const DriverStatus checked = CheckThermalEntries(g.model.Power(), *info, changes);
                checked != status::kOk) {
                return checked;
            }
            for (const ThermalChange& change : changes) {
                // Applied in request order, so with repeated ids the last entry wins.
                g.model.SetThermalPolicy(change.index, change.state);
            }
            return status::kOk;
        });
}

}  // namespace calls

// Registers the eight power and thermal calls in the answer table.
void AddPowerAnswers(Answers& answers) {
    answers.insert({
        ORVEXA_ANSWER(GetPowerTopologyInfo),
        ORVEXA_ANSWER(GetPowerTopologyStatus),
        ORVEXA_ANSWER(GetPowerPoliciesInfo),
        ORVEXA_ANSWER(GetPowerPoliciesStatus),
        ORVEXA_ANSWER(SetPowerPoliciesStatus),
        ORVEXA_ANSWER(GetThermalPoliciesInfo),
        ORVEXA_ANSWER(ClientThermalPoliciesGetStatus),
        ORVEXA_ANSWER(ClientThermalPoliciesSetStatus),
    });
}

}  // namespace orvexa::vdriver
