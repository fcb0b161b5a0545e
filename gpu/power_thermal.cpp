/*
 * Turns power and temperature requests into the driver's policy calls. Each operation checks that
 * the table holds the GPU, reads the policy information (limits) or status (current values) into a
 * freshly versioned structure, and finds the asked policy among the entries the driver filled in.
 * Requests are scaled to driver units, checked against the policy's minimum and maximum, and
 * written as a one-entry status. Linked mode interpolates a temperature from the power request,
 * then writes power before temperature through the checked setters. Reading power limits also
 * keeps the policy's default in the table.
 */
#include "gpu/power_thermal.h"

#include "gpu/driver_struct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "gpu/diagnostics.h"

namespace orvexa {
namespace {

// A percent times 1000 gives the driver's value: 87.5 % becomes 87500.
constexpr double kPercentUnit = 1000.0;  // thousandths of a percent
// Degrees times 256 give the driver's value: 83 °C becomes 21248.
constexpr double kCelsiusUnit = 256.0;   // 1/256 °C
// In the thermal information's flags, bit 0 means thermal policies are supported; in a thermal
// status entry's flags it is the temperature-priority flag.
constexpr std::uint32_t kFlagBit0 = 0x1;
// Far beyond any limit a driver reports, so a wild request is refused by the range check
// instead of overflowing the conversion.
constexpr double kLargestRequest = 1e12;

namespace text {
// Fixed texts for Diagnostic, each carrying its own newline. Linked mode reports a thermal read
// failure or missing support with its own text rather than kThermalNotSupported.
constexpr const char* kPowerNotSupported = "Power policies are not supported!\n";
constexpr const char* kPowerPolicyNotSupported = "Requested power policy is not supported!\n";
constexpr const char* kPowerExceedsMax =
    "Requested power policy limit exceeds max allowed value!\n";
constexpr const char* kPowerExceedsRange = "Requested power policy limit exceeds allowed range!\n";
constexpr const char* kPowerApplied = "Requested policy limit applied succesfully\n";
constexpr const char* kThermalNotSupported = "Thermal policies are not supported!\n";
constexpr const char* kLinkedThermalNotSupported = "Thermal Policies are not supported!\n";
constexpr const char* kThermalPolicyNotSupported = "Requested thermal policy is not supported!\n";
constexpr const char* kThermalExceedsMax =
    "Requested thermal policy limit exceeds max allowed value!\n";
constexpr const char* kThermalApplied = "Requested policy limit applied successfully\n";
constexpr const char* kPriorityFlagIncorrect = "Requested remove TDP Limit flag is incorrect!\n";
}  // namespace text

// Prints the driver status as a decimal number, so a refusal reads, for example, as "API call
// failed with error -104".
void ReportApiFailure(DriverStatus result) {
    Diagnostic("API call failed with error " + std::to_string(result) + "\n");
}

// The entry for `policy` among those the driver filled in (its count, at most the array's size).
template <typename Entry, std::size_t N>
const Entry* FindPolicy(const Entry (&entries)[N], std::uint32_t count, std::uint32_t policy) {
    // The driver's count is capped at the array's size, so a count of 40 over a 4-entry array
    // searches only 4 entries. A count of 0 finds nothing, and with duplicate ids the first entry
    // wins.
    const std::uint32_t filled = std::min<std::uint32_t>(count, N);
    for (std::uint32_t i = 0; i < filled; ++i) {
        if (entries[i].policyId == policy) {
            return &entries[i];
        }
    }
    return nullptr;
}

const PowerPolicyInfo* FindPowerPolicy(const PowerPoliciesInfo& info, std::uint32_t policy) {
    return FindPolicy(info.policies, info.count, policy);
}

const ThermalPolicyInfo* FindThermalPolicy(const ThermalPoliciesInfo& info, std::uint32_t policy) {
    return FindPolicy(info.policies, info.count, policy);
}

// Status entries are searched by id on their own, not by the index the policy has in the
// information.
const ThermalPolicyStatus* FindThermalStatus(const ThermalPoliciesStatus& status,
                                             std::uint32_t policy) {
    return FindPolicy(status.entries, status.count, policy);
}

// Power requests round to the nearest thousandth; temperatures drop what is below 1/256 °C.
enum class Rounding { Nearest, TowardZero };

// A request in the driver's unit, or nothing when it is not a usable number at all.
std::optional<std::int64_t> ToDriverUnit(double value, double unit, Rounding rounding) {
    // For example, 87.5 % gives 87500.0 and 83.9 °C gives 21478.4.
    const double scaled = value * unit;
    // NaN, infinities and magnitudes beyond kLargestRequest give nothing, and WithinLimits then
    // refuses them like any out-of-range value.
    if (!std::isfinite(scaled) || std::fabs(scaled) > kLargestRequest) {
        return std::nullopt;
    }
    // Nearest turns 87.4996 % (87499.6) into 87500. TowardZero turns 83.9 °C (21478.4) into 21478
    // and -0.01 °C (-2.56) into -2.
    return static_cast<std::int64_t>(rounding == Rounding::Nearest ? std::round(scaled)
                                                                   : std::trunc(scaled));
}

bool WithinLimits(std::optional<std::int64_t> value, std::int64_t min, std::int64_t max) {
    // An empty value fails, and so does anything outside the inclusive range: with limits
    // 50000..120000, 120000 passes and 120001 fails.
    return value && *value >= min && *value <= max;
}

// Whole percent, a point and exactly three decimals, the fraction padded with leading zeros: 87500
// becomes "87.500 %" and 5 becomes "0.005 %".
std::string PercentText(std::uint32_t percentX1000) {
    std::string fraction = std::to_string(percentX1000 % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(percentX1000 / 1000) + "." + fraction + " %";
}

std::string CelsiusText(std::int32_t limit) {
    std::array<char, 32> buffer{};
    // The 1/256 °C value with two decimals: 21248 prints as "83.00 C" and 21478 as "83.90 C".
    std::snprintf(buffer.data(), buffer.size(), "%.2f C", limit / kCelsiusUnit);
    return buffer.data();
}

// --- reading the policies ----------------------------------------------------------------------

DriverStatus ReadPowerInfo(GpuTable& table, GpuIndex gpu, PowerPoliciesInfo& info) {
    // The structure is rebuilt with its version before each call, so nothing from an earlier read
    // reaches the driver.
    info = ZeroedDriverStruct<PowerPoliciesInfo>(kPowerPoliciesInfoVersion);
    return table.Api().GetPowerPoliciesInfo(table.Record(gpu).handle, &info);
}

DriverStatus ReadPowerStatus(GpuTable& table, GpuIndex gpu, PowerPoliciesStatus& status) {
    status = ZeroedDriverStruct<PowerPoliciesStatus>(kPowerPoliciesStatusVersion);
    return table.Api().GetPowerPoliciesStatus(table.Record(gpu).handle, &status);
}

DriverStatus ReadThermalInfo(GpuTable& table, GpuIndex gpu, ThermalPoliciesInfo& info) {
    info = ZeroedDriverStruct<ThermalPoliciesInfo>(kThermalPoliciesInfoVersion);
    return table.Api().GetThermalPoliciesInfo(table.Record(gpu).handle, &info);
}

DriverStatus ReadThermalStatus(GpuTable& table, GpuIndex gpu, ThermalPoliciesStatus& status) {
    status = ZeroedDriverStruct<ThermalPoliciesStatus>(kThermalPoliciesStatusVersion);
    // The thermal status goes through the client thermal status call, the same one the thermal
    // writes use.
    return table.Api().ClientThermalPoliciesGetStatus(table.Record(gpu).handle, &status);
}

bool ThermalSupported(const ThermalPoliciesInfo& info) {
    // Every thermal operation checks this bit in the information before looking a policy up in it.
    return (info.flags & kFlagBit0) != 0;
}

// The thermal information with the policy found in it, printing why when it cannot be used.
// Shared by the target and the priority flag, which report the same way.
DriverStatus FindUsableThermalPolicy(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                                     ThermalPoliciesInfo& info, const ThermalPolicyInfo*& found) {
    // A failed read returns the driver's status without printing anything; only the two refusals
    // below print.
    if (const DriverStatus read = ReadThermalInfo(table, gpu, info); read != status::kOk) {
        return read;
    }
    if (!ThermalSupported(info)) {
        Diagnostic(text::kThermalNotSupported);
        return status::kNotSupported;
    }
    // `found` points into `info`, so the caller must keep `info` alive while it uses the entry.
    found = FindThermalPolicy(info, policy);
    if (found == nullptr) {
        Diagnostic(text::kThermalPolicyNotSupported);
        return status::kNotSupported;
    }
    return status::kOk;
}

// --- diagnostic prints after a write ------------------------------------------------------------

std::string ChannelName(std::uint32_t channelId) {
    // Channel 0 is the total: 0 prints as "TOTAL GPU POWER" and 3 as "CHANNEL 3".
    return channelId == 0 ? "TOTAL GPU POWER" : "CHANNEL " + std::to_string(channelId);
}

void PrintPowerTopology(GpuTable& table, GpuIndex gpu) {
    Diagnostic("Power topology info:\n");
    auto info = ZeroedDriverStruct<PowerTopologyInfo>(kPowerTopologyInfoVersion);
    auto power = ZeroedDriverStruct<PowerTopologyStatus>(kPowerTopologyStatusVersion);
    const PhysicalGpuHandle handle = table.Record(gpu).handle;
    // The topology information is read first, and the status only when that read worked; the
    // printed lines use the status alone.
    DriverStatus result = table.Api().GetPowerTopologyInfo(handle, &info);
    if (result == status::kOk) {
        result = table.Api().GetPowerTopologyStatus(handle, &power);
    }
    // Whichever read failed gets one failure line, and nothing more is printed.
    if (result != status::kOk) {
        ReportApiFailure(result);
        return;
    }
    // At most the channel array's size, whatever count the driver reports.
    const std::uint32_t channels = std::min<std::uint32_t>(power.count, std::size(power.channels));
    for (std::uint32_t i = 0; i < channels; ++i) {
        const PowerTopologyChannel& channel = power.channels[i];
        Diagnostic("  " + ChannelName(channel.channelId) + ": " +
                   PercentText(channel.powerPercentX1000) + "\n");
    }
}

void PrintPowerPolicies(GpuTable& table, GpuIndex gpu) {
    Diagnostic("Power policy info:\n");
    PowerPoliciesInfo info{};
    // A failed information read ends the print before the status header.
    if (const DriverStatus read = ReadPowerInfo(table, gpu, info); read != status::kOk) {
        ReportApiFailure(read);
        return;
    }
    // The loop is capped at kMaxPowerPolicies rather than at the array itself.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(info.count, kMaxPowerPolicies); ++i) {
        const PowerPolicyInfo& p = info.policies[i];
        Diagnostic("  policy " + std::to_string(p.policyId) + ": min " +
                   PercentText(p.minPercentX1000) + ", default " +
                   PercentText(p.defaultPercentX1000) + ", max " + PercentText(p.maxPercentX1000) +
                   "\n");
    }
    Diagnostic("Power policy status:\n");
    PowerPoliciesStatus current{};
    if (const DriverStatus read = ReadPowerStatus(table, gpu, current); read != status::kOk) {
        ReportApiFailure(read);
        return;
    }
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(current.count, kMaxPowerPolicies); ++i) {
        const PowerPolicyStatus& e = current.entries[i];
        Diagnostic("  policy " + std::to_string(e.policyId) + ": current " +
                   PercentText(e.currentPercentX1000) + ", flags " + std::to_string(e.flags) +
                   "\n");
    }
}

void PrintThermalPolicies(GpuTable& table, GpuIndex gpu) {
    Diagnostic("Thermal policy info:\n");
    ThermalPoliciesInfo info{};
    // As with power, a failed information read ends the print before the status part.
    if (const DriverStatus read = ReadThermalInfo(table, gpu, info); read != status::kOk) {
        ReportApiFailure(read);
        return;
    }
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(info.count, kMaxThermalPolicies); ++i) {
        const ThermalPolicyInfo& p = info.policies[i];
        Diagnostic("  policy " + std::to_string(p.policyId) + ": min " +
                   CelsiusText(p.tempLimitMin) + ", default " + CelsiusText(p.tempLimitDefault) +
                   ", max " + CelsiusText(p.tempLimitMax) + "\n");
    }
    Diagnostic("Thermal policy status:\n");
    ThermalPoliciesStatus current{};
    if (const DriverStatus read = ReadThermalStatus(table, gpu, current); read != status::kOk) {
        ReportApiFailure(read);
        return;
    }
    // Each line shows the current limit and the raw flag word, whose bit 0 is the priority flag.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(current.count, kMaxThermalPolicies);
         ++i) {
        const ThermalPolicyStatus& e = current.entries[i];
        Diagnostic("  policy " + std::to_string(e.policyId) + ": current " +
                   CelsiusText(e.tempLimitCurrent) + ", flags " + std::to_string(e.flags) + "\n");
    }
}

}  // namespace

// --- power --------------------------------------------------------------------------------------

DriverStatus ReadPowerLimits(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                             PowerLimits& limits) {
    // Returns -5 before any driver call when the table does not hold the GPU.
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    PowerPoliciesInfo info{};
    if (const DriverStatus read = ReadPowerInfo(table, gpu, info); read != status::kOk) {
        return read;
    }
    // A GPU without power policies and a missing policy both give -104, and nothing is printed
    // here.
    const PowerPolicyInfo* found = info.supported != 0 ? FindPowerPolicy(info, policy) : nullptr;
    if (found == nullptr) {
        return status::kNotSupported;
    }
    limits = {found->minPercentX1000, found->defaultPercentX1000, found->maxPercentX1000};
    // Each successful read replaces the kept default. PowerControlRange calls this too, so showing
    // a GPU's ranges refreshes it.
    table.KeepDefaultPower(gpu, found->defaultPercentX1000);
    return status::kOk;
}

DriverStatus ReadPowerTarget(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                             std::uint32_t& currentPercentX1000) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    PowerPoliciesStatus current{};
    if (const DriverStatus read = ReadPowerStatus(table, gpu, current); read != status::kOk) {
        return read;
    }
    // Only the status is read, and the information's support flag is not consulted: a policy
    // present in the status is read even when the information says unsupported.
    const PowerPolicyStatus* found = FindPolicy(current.entries, current.count, policy);
    if (found == nullptr) {
        return status::kNotSupported;
    }
    currentPercentX1000 = found->currentPercentX1000;
    return status::kOk;
}

PowerPoliciesStatus PowerTargetStatus(std::uint32_t policy, std::uint32_t percentX1000) {
    auto request = ZeroedDriverStruct<PowerPoliciesStatus>(kPowerPoliciesStatusVersion);
    // One entry only: the driver receives the policy id and the limit, with every other field
    // zero.
    request.count = 1;
    request.entries[0].policyId = policy;
    request.entries[0].currentPercentX1000 = percentX1000;  // flags stay 0: bit 0 cleared
    return request;
}

DriverStatus WritePowerTargetRaw(GpuTable& table, GpuIndex gpu, const PowerPoliciesStatus& status) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // A copy, since the call takes a non-const pointer and `status` is const.
    PowerPoliciesStatus request = status;  // the driver takes a pointer it may write through
    const DriverStatus result =
        table.Api().SetPowerPoliciesStatus(table.Record(gpu).handle, &request);
    if (result != status::kOk) {
        ReportApiFailure(result);
    }
    return result;
}

// The checks run in order (table, information read printed on failure, support, policy, range),
// and only after all of them is anything written.
DriverStatus SetPowerTarget(GpuTable& table, GpuIndex gpu, std::uint32_t policy, double percent) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    PowerPoliciesInfo info{};
    if (const DriverStatus read = ReadPowerInfo(table, gpu, info); read != status::kOk) {
        ReportApiFailure(read);
        return read;
    }
    if (info.supported == 0) {
        Diagnostic(text::kPowerNotSupported);
        return status::kNotSupported;
    }
    const PowerPolicyInfo* found = FindPowerPolicy(info, policy);
    if (found == nullptr) {
        Diagnostic(text::kPowerPolicyNotSupported);
        return status::kNotSupported;
    }
    // Example: with limits 50000..120000, 121 % gives 121000 and is refused with -5, while 87.5 %
    // gives 87500 and passes.
    const auto value = ToDriverUnit(percent, kPercentUnit, Rounding::Nearest);
    if (!WithinLimits(value, found->minPercentX1000, found->maxPercentX1000)) {
        // The same text covers a value below the minimum, a value above the maximum and a
        // non-number.
        Diagnostic(text::kPowerExceedsMax);
        return status::kInvalidArgument;
    }
    const PowerPoliciesStatus request =
        PowerTargetStatus(policy, static_cast<std::uint32_t>(*value));
    if (const DriverStatus written = WritePowerTargetRaw(table, gpu, request);
        written != status::kOk) {
        return written;
    }
    Diagnostic(text::kPowerApplied);
    // The read-back prints come after the success line and cannot change the result.
    PrintPowerTopology(table, gpu);
    PrintPowerPolicies(table, gpu);
    return status::kOk;
}

// --- temperature --------------------------------------------------------------------------------

DriverStatus ReadThermalLimits(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                               ThermalLimits& limits) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    ThermalPoliciesInfo info{};
    ThermalPoliciesStatus current{};
    // Both the information and the status must read; the first failure is returned without
    // printing.
    DriverStatus result = ReadThermalInfo(table, gpu, info);
    if (result == status::kOk) {
        result = ReadThermalStatus(table, gpu, current);
    }
    if (result != status::kOk) {
        return result;
    }
    const ThermalPolicyInfo* found =
        ThermalSupported(info) ? FindThermalPolicy(info, policy) : nullptr;
    // The policy must appear in both, and an entry in the information only counts when thermal
    // support is flagged.
    const ThermalPolicyStatus* now = FindThermalStatus(current, policy);
    if (found == nullptr || now == nullptr) {
        return status::kNotSupported;
    }
    // Exact division, then narrowed to float: 21248 gives 83.0 and 21478 gives about 83.9.
    const auto celsius = [](std::int32_t limit) {
        return static_cast<float>(limit / kCelsiusUnit);
    };
    limits = {celsius(found->tempLimitMin), celsius(found->tempLimitDefault),
              celsius(found->tempLimitMax), celsius(now->tempLimitCurrent)};
    return status::kOk;
}

DriverStatus SetThermalTarget(GpuTable& table, GpuIndex gpu, std::uint32_t policy, float celsius) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    ThermalPoliciesInfo info{};
    const ThermalPolicyInfo* found = nullptr;
    // A read failure, missing support or a missing policy returns before the request is converted.
    if (const DriverStatus usable = FindUsableThermalPolicy(table, gpu, policy, info, found);
        usable != status::kOk) {
        return usable;
    }
    // 83.9 °C scales to 21478.4 and is written as 21478; it is compared with the limits in the
    // same unit.
    const auto value = ToDriverUnit(celsius, kCelsiusUnit, Rounding::TowardZero);
    if (!WithinLimits(value, found->tempLimitMin, found->tempLimitMax)) {
        Diagnostic(text::kThermalExceedsMax);
        return status::kInvalidArgument;
    }
    // Apart from the policy id and the limit, every field of the entry is sent as zero, the flag
    // word included.
    auto request = ZeroedDriverStruct<ThermalPoliciesStatus>(kThermalPoliciesStatusVersion);
    request.count = 1;
    request.entries[0].policyId = policy;
    request.entries[0].tempLimitCurrent = static_cast<std::int32_t>(*value);
    const DriverStatus written =
        table.Api().ClientThermalPoliciesSetStatus(table.Record(gpu).handle, &request);
    if (written != status::kOk) {
        ReportApiFailure(written);
        return written;
    }
    // Unlike after the power target, no policies are printed after this write.
    Diagnostic(text::kThermalApplied);
    return status::kOk;
}

DriverStatus SetThermalPriority(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                                std::uint32_t flag) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    ThermalPoliciesInfo info{};
    const ThermalPolicyInfo* found = nullptr;
    if (const DriverStatus usable = FindUsableThermalPolicy(table, gpu, policy, info, found);
        usable != status::kOk) {
        return usable;
    }
    // The flag is checked only after the policy is found, so on a GPU without the policy, flag 2
    // gives -104 rather than -5.
    if (flag > 1) {
        Diagnostic(text::kPriorityFlagIncorrect);
        return status::kInvalidArgument;
    }
    ThermalPoliciesStatus current{};
    // The status is read separately because the information holds the limits, not the entry that
    // the write must send back.
    if (const DriverStatus read = ReadThermalStatus(table, gpu, current); read != status::kOk) {
        ReportApiFailure(read);
        return read;
    }
    const ThermalPolicyStatus* now = FindThermalStatus(current, policy);
    if (now == nullptr) {
        Diagnostic(text::kThermalPolicyNotSupported);
        return status::kNotSupported;
    }
    // The entry as the driver holds it, so the write moves the flag and nothing else.
    auto request = ZeroedDriverStruct<ThermalPoliciesStatus>(kThermalPoliciesStatusVersion);
    request.count = 1;
    request.entries[0] = *now;
    // Only bit 0 changes: flags 0x6 with flag 1 become 0x7, and flags 0x7 with flag 0 become 0x6.
    request.entries[0].flags = (now->flags & ~kFlagBit0) | flag;
    const DriverStatus written =
        table.Api().ClientThermalPoliciesSetStatus(table.Record(gpu).handle, &request);
    if (written != status::kOk) {
        ReportApiFailure(written);
        return written;
    }
    Diagnostic(text::kThermalApplied);
    // The printed policies show the flag word as the driver holds it after the write.
    PrintThermalPolicies(table, gpu);
    return status::kOk;
}

// --- linked mode --------------------------------------------------------------------------------

// A policy whose default sits on one of its ends leaves no room on that side: the temperature
// then stays at its default rather than dividing by zero (power at a default that equals its
// minimum would otherwise give 0 / 0).
double LinkedTemperatureC(const PowerLimits& power, double minC, double defaultC, double maxC,
                          std::int64_t powerX1000) {
    const auto pmin = static_cast<double>(power.minPercentX1000);
    const auto pdef = static_cast<double>(power.defaultPercentX1000);
    const auto pmax = static_cast<double>(power.maxPercentX1000);
    const auto h = static_cast<double>(powerX1000);
    // Above the default, the temperature climbs toward maxC in proportion. With power limits
    // 50000/100000/120000 and 65/83/90 °C, 110000 gives 83 + 10000 / 20000 × 7 = 86.5 °C.
    if (h > pdef) {
        if (pmax == pdef) {
            return defaultC;
        }
        // Clamped at maxC, so power beyond its maximum cannot push the temperature beyond the
        // thermal maximum.
        return std::min(defaultC + (h - pdef) / (pmax - pdef) * (maxC - defaultC), maxC);
    }
    // At the default or below it, this side applies; a default equal to the minimum keeps
    // defaultC.
    if (pdef == pmin) {
        return defaultC;
    }
    // With the same limits, 75000 gives 83 - 25000 / 50000 × 18 = 74 °C and 100000 gives exactly
    // 83 °C; the result is clamped at minC.
    return std::max(defaultC - (pdef - h) / (pdef - pmin) * (defaultC - minC), minC);
}

namespace {

// Works like ReadPowerLimits, except that it prints why it fails and does not keep the default in
// the table.
DriverStatus LinkedPowerLimits(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                               PowerLimits& limits) {
    PowerPoliciesInfo info{};
    if (const DriverStatus read = ReadPowerInfo(table, gpu, info); read != status::kOk) {
        ReportApiFailure(read);
        return read;
    }
    const PowerPolicyInfo* found = info.supported != 0 ? FindPowerPolicy(info, policy) : nullptr;
    if (found == nullptr) {
        Diagnostic(text::kPowerPolicyNotSupported);
        return status::kNotSupported;
    }
    limits = {found->minPercentX1000, found->defaultPercentX1000, found->maxPercentX1000};
    return status::kOk;
}

DriverStatus LinkedThermalLimits(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                                 ThermalPolicyInfo& limits) {
    ThermalPoliciesInfo info{};
    const DriverStatus read = ReadThermalInfo(table, gpu, info);
    // A read failure and missing support print the same text, but a read failure still returns the
    // driver's status.
    if (read != status::kOk || !ThermalSupported(info)) {
        Diagnostic(text::kLinkedThermalNotSupported);
        return read != status::kOk ? read : status::kNotSupported;
    }
    const ThermalPolicyInfo* found = FindThermalPolicy(info, policy);
    if (found == nullptr) {
        Diagnostic(text::kThermalPolicyNotSupported);
        return status::kNotSupported;
    }
    // The whole entry is copied, so it stays valid after `info` goes out of scope.
    limits = *found;
    return status::kOk;
}

}  // namespace

DriverStatus SetLinkedTargets(GpuTable& table, GpuIndex gpu, std::uint32_t powerPolicy,
                              std::uint32_t thermalPolicy, double percent) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    PowerLimits power{};
    if (const DriverStatus read = LinkedPowerLimits(table, gpu, powerPolicy, power);
        read != status::kOk) {
        return read;
    }
    // Checked here with its own out-of-range text before the thermal limits are read;
    // SetPowerTarget checks it again against a fresh read.
    const auto h = ToDriverUnit(percent, kPercentUnit, Rounding::Nearest);
    if (!WithinLimits(h, power.minPercentX1000, power.maxPercentX1000)) {
        Diagnostic(text::kPowerExceedsRange);
        return status::kInvalidArgument;
    }
    ThermalPolicyInfo thermal{};
    // The thermal limits come after the power check, so an out-of-range power request reads
    // nothing thermal.
    if (const DriverStatus read = LinkedThermalLimits(table, gpu, thermalPolicy, thermal);
        read != status::kOk) {
        return read;
    }
    // The limits are converted to °C by exact division: 16640, 21248 and 23040 become 65, 83 and
    // 90.
    const double celsius = LinkedTemperatureC(power, thermal.tempLimitMin / kCelsiusUnit,
                                              thermal.tempLimitDefault / kCelsiusUnit,
                                              thermal.tempLimitMax / kCelsiusUnit, *h);
    // Power is written first. If it fails, the thermal target stays as it was; if the thermal
    // write fails afterwards, the new power target stays in place.
    if (const DriverStatus set = SetPowerTarget(table, gpu, powerPolicy, percent);
        set != status::kOk) {
        return set;
    }
    // Narrowed to float, then truncated to 1/256 °C by SetThermalTarget, which reads and checks
    // the thermal limits again.
    return SetThermalTarget(table, gpu, thermalPolicy, static_cast<float>(celsius));
}

// --- main-window ranges -------------------------------------------------------------------------

namespace {

TargetControlRange PowerControlRange(GpuTable& table, GpuIndex gpu, std::uint32_t policy) {
    TargetControlRange range;
    PowerLimits limits{};
    // Any failure leaves the default range: all zero and disabled.
    if (ReadPowerLimits(table, gpu, policy, limits) != status::kOk) {
        return range;
    }
    std::uint32_t current = limits.defaultPercentX1000;
    // When the status cannot be read, the control shows the default as its current value.
    if (ReadPowerTarget(table, gpu, policy, current) != status::kOk) {
        current = limits.defaultPercentX1000;
    }
    // Whole percent by truncation: 87500 and 87999 both show 87.
    const auto percent = [](std::uint32_t x1000) { return static_cast<int>(x1000 / 1000); };
    range.minimum = percent(limits.minPercentX1000);
    range.maximum = percent(limits.maxPercentX1000);
    range.defaultValue = percent(limits.defaultPercentX1000);
    range.current = percent(current);
    // Limits that leave no room to move, such as 100000..100000, disable the control.
    range.enabled = limits.minPercentX1000 < limits.maxPercentX1000;
    return range;
}

TargetControlRange TemperatureControlRange(GpuTable& table, GpuIndex gpu, std::uint32_t policy) {
    TargetControlRange range;
    ThermalPoliciesInfo info{};
    // A failed read or missing thermal support leaves the control disabled.
    if (ReadThermalInfo(table, gpu, info) != status::kOk || !ThermalSupported(info)) {
        return range;
    }
    const ThermalPolicyInfo* found = FindThermalPolicy(info, policy);
    if (found == nullptr) {
        return range;
    }
    std::int32_t current = found->tempLimitDefault;
    ThermalPoliciesStatus held{};
    // The current limit comes from the status when it reads and holds the policy; otherwise the
    // default is shown.
    if (ReadThermalStatus(table, gpu, held) == status::kOk) {
        if (const ThermalPolicyStatus* now = FindThermalStatus(held, policy)) {
            current = now->tempLimitCurrent;
        }
    }
    // Whole °C by integer division, truncating toward zero: 21478 shows 83 and -100 shows 0.
    const auto celsius = [](std::int32_t limit) { return static_cast<int>(limit / 256); };
    range.minimum = celsius(found->tempLimitMin);
    range.maximum = celsius(found->tempLimitMax);
    range.defaultValue = celsius(found->tempLimitDefault);
    range.current = celsius(current);
    range.enabled = found->tempLimitMin < found->tempLimitMax;
    return range;
}

}  // namespace

TargetControlRanges ReadTargetControlRanges(GpuTable& table, GpuIndex gpu,
                                            std::uint32_t powerPolicy,
                                            std::uint32_t thermalPolicy) {
    if (!table.Contains(gpu)) {
        return {};  // both controls disabled
    }
    // Each control is read on its own, so one that fails leaves the other intact.
    return {PowerControlRange(table, gpu, powerPolicy),
            TemperatureControlRange(table, gpu, thermalPolicy)};
}

}  // namespace orvexa
