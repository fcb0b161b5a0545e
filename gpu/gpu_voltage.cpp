/*
 * Routes a GPU voltage request to the single device that sets the voltage on this card, and
 * converts the request's value into that device's unit. GpuVoltageDeviceOf picks the device by
 * probing slots in a fixed order. SetGpuVoltage then switches to one SetThrough helper per device.
 * Each helper checks and converts the value; a bad value gets an invalid-argument status before
 * any write, and a good one goes to the device's writer, whose status comes back with a context
 * text. For a Control request with no value, the slot-2, slot-7 and step helpers write nothing and
 * return success.
 */
#include "gpu/gpu_voltage.h"

#include <memory>

#include "gpu/clock_control.h"
#include "gpu/devices/slots.h"
#include "gpu/devices/vid_registers.h"
#include "gpu/devices/voltage_controllers.h"
#include "gpu/sensors.h"
#include "gpu/vid_table.h"

namespace orvexa {
namespace {

// The step controller is looked for in the slot-3 controller slot, which GpuVoltageDeviceOf probes
// third, after slots 2 and 7.
constexpr std::size_t kStepControllerSlot = kSlot3Controller;
// The driver-table path changes only this level; a settings-file request for any other level is
// refused there.
constexpr int kSettingsFileTableLevel = 2;

using Kind = GpuVoltageRequest::Kind;

// The settings file's VID code, when it lies within the slot's codes; never wrapped into a byte.
std::optional<std::uint8_t> SettingsFileCode(std::int32_t millivolts, std::size_t slot) {
    // The range check runs on the unmasked code, so a code that only masking would bring into
    // range is refused rather than wrapped.
    const std::optional<int> code = WholeMillivoltsToVid(millivolts);
    if (!code || !OnCardControlOf(slot)->codes.Contains(*code)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*code & kVidCodeMask);
}

// Does a read-modify-write of the driver's per-level voltage table. It takes only settings-file
// requests on supported cards, reads the whole table, replaces level 2's millivolts and writes the
// whole table back. A failed read writes nothing.
GpuStatus SetThroughDriverTable(GpuTable& table, GpuIndex gpu, const GpuVoltageRequest& request) {
    if (request.kind != Kind::SettingsFile || !table.Flags(gpu).supportedCard) {
        return status::kNotSupported;
    }
    // The non-negative check keeps the later cast to an unsigned millivolt count exact; a missing
    // level or value is refused as well.
    if (request.level != kSettingsFileTableLevel || table.Flags(gpu).offsetClock ||
        !request.value || *request.value < 0) {
        return {status::kInvalidArgument, "voltage table: level voltage"};
    }
    auto voltages = std::make_unique<PstateVoltageTable>();
    const DriverStatus read = ReadVoltageTable(table, gpu, *voltages);
    if (read != status::kOk) {
        return {read, "voltage table: read"};
    }
    // A false return leaves the card untouched, because the write below is then skipped.
    if (!SetLevelVoltageMv(*voltages, kSettingsFileTableLevel,
                           static_cast<std::uint32_t>(*request.value))) {
        return {status::kInvalidArgument, "voltage table: level voltage"};
    }
    return {WriteVoltageTable(table, gpu, *voltages), "voltage table: write"};
}

// The level the GPU runs at now; reading it sets that level's VID register up. 0 when unknown.
int CurrentLevel(GpuTable& table, GpuIndex gpu) {
    CurrentClocks clocks;
    // Only a successful clock read yields a level; a failed read gives 0 as the unknown level.
    return ReadCurrentClocks(table, gpu, clocks) == status::kOk ? clocks.level : 0;
}

GpuStatus SetThroughVidController(GpuTable& table, GpuIndex gpu, const GpuVoltageRequest& request) {
    constexpr std::size_t kSlot = VidController::kSlot;
    switch (request.kind) {
        case Kind::SettingsFile: {
            const std::optional<std::uint8_t> reg =
                VidRegisterOf(table, gpu, request.level.value_or(0));
            if (!reg) {
                return SetThroughDriverTable(table, gpu, request);
            }
            // An empty value is passed as -1 millivolts rather than skipped.
            const auto code = SettingsFileCode(request.value.value_or(-1), kSlot);
            if (!code) {
                return {status::kInvalidArgument, "slot-2 VID controller: code"};
            }
            return {table.WriteRegister(gpu, kSlot, *reg, *code), "slot-2 VID controller: write"};
        }
        case Kind::Control: {
            // This runs before the state and value check. The read, which also sets up that
            // level's VID register, therefore happens even for a disabled control or an empty
            // value.
            const int level = request.level ? *request.level : CurrentLevel(table, gpu);
            if (request.state != GpuVoltageRequest::ControlState::Enabled || !request.value) {
                return status::kOk;
            }
            const std::optional<std::uint8_t> reg = VidRegisterOf(table, gpu, level);
            if (!reg) {
                return {status::kError, "slot-2 VID controller: level register"};
            }
            const CodeRange codes = OnCardControlOf(kSlot)->codes;
            // Unlike a settings-file value, a control value is clamped into the controller's code
            // range before masking, so a value above the top code writes the top code.
            const auto code = static_cast<std::uint8_t>(codes.Clamp(*request.value) & kVidCodeMask);
            return {table.WriteRegister(gpu, kSlot, *reg, code), "slot-2 VID controller: write"};
        }
        // The slot-2 controller has no default of its own, so this ends as not-supported.
        case Kind::DeviceDefault:
            break;
    }
    return status::kNotSupported;
}

GpuStatus SetThroughLatchedVidController(GpuTable& table, GpuIndex gpu,
                                         const GpuVoltageRequest& request) {
    // Control and DeviceDefault requests pass their value through unchanged as the code;
    // DeviceDefault carries 0.
    std::optional<int> code = request.value;
    if (request.kind == Kind::SettingsFile) {
        code = SettingsFileCode(request.value.value_or(-1), LatchedVidController::kSlot);
        if (!code) {
            return {status::kInvalidArgument, "slot-7 VID controller: code"};
        }
    }
    if (!code) {
        return status::kOk;
    }
    return {LatchedVidController(table, gpu).WriteCode(*code), "slot-7 VID controller: write"};
}

GpuStatus SetThroughStepController(GpuTable& table, GpuIndex gpu,
                                   const GpuVoltageRequest& request) {
    if (!request.value) {
        return status::kOk;
    }
    // The file keeps the step itself where a voltage would be; a step the controller does not
    // have is refused, never wrapped into a byte or clamped into one it does.
    const int step = *request.value;
    // Only settings-file steps are range-checked here; a Control or DeviceDefault step goes to
    // WriteStep as given.
    if (request.kind == Kind::SettingsFile &&
        !OnCardControlOf(kStepControllerSlot)->codes.Contains(step)) {
        return {status::kInvalidArgument, "slot-3 controller: step out of range"};
    }
    return {ControllerAt60(table, gpu, kStepControllerSlot).WriteStep(step),
            "slot-3 controller: step write"};
}

}  // namespace

GpuVoltageDevice GpuVoltageDeviceOf(const GpuTable& table, GpuIndex gpu) {
    // The probe order decides when more than one slot is present: slot 2, then slot 7, then the
    // step controller's slot, and only then the driver table on supported cards.
    if (table.SlotPresent(gpu, VidController::kSlot)) {
        return GpuVoltageDevice::VidController;
    }
    if (table.SlotPresent(gpu, LatchedVidController::kSlot)) {
        return GpuVoltageDevice::LatchedVidController;
    }
    if (table.SlotPresent(gpu, kStepControllerSlot)) {
        return GpuVoltageDevice::StepController;
    }
    return table.Flags(gpu).supportedCard ? GpuVoltageDevice::DriverVoltageTable
                                          : GpuVoltageDevice::None;
}

bool GpuVoltageHasDeviceDefault(const GpuTable& table, GpuIndex gpu) {
    const GpuVoltageDevice device = GpuVoltageDeviceOf(table, gpu);
    // Only these two devices write something for DeviceDefault: the latched controller writes code
    // 0, the step controller step 0.
    return device == GpuVoltageDevice::LatchedVidController ||
           device == GpuVoltageDevice::StepController;
}

// A Control request on a driver-table card ends as not-supported inside SetThroughDriverTable,
// which takes settings-file requests only.
GpuStatus SetGpuVoltage(GpuTable& table, GpuIndex gpu, const GpuVoltageRequest& request) {
    switch (GpuVoltageDeviceOf(table, gpu)) {
        case GpuVoltageDevice::VidController:
            return SetThroughVidController(table, gpu, request);
        case GpuVoltageDevice::LatchedVidController:
            return SetThroughLatchedVidController(table, gpu, request);
        case GpuVoltageDevice::StepController:
            return SetThroughStepController(table, gpu, request);
        case GpuVoltageDevice::DriverVoltageTable:
            return SetThroughDriverTable(table, gpu, request);
        case GpuVoltageDevice::None:
            break;
    }
    return status::kNotSupported;
}

}  // namespace orvexa
