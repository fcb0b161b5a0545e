// Setting a GPU's voltage: the one place that decides which device does it. A card carries at
// most one of the on-card controllers that set the GPU voltage (each is probed on its own card
// models): the VID controller in slot 2, the latched VID controller in slot 7 or the step
// controller at 0x60 in slot 3; an older supported card without any of them keeps its voltages in
// the driver's performance-state voltage table.
#pragma once

#include <optional>

#include "gpu/gpu_table.h"
#include "gpu/status.h"

namespace orvexa {

enum class GpuVoltageDevice {
    None,
    VidController,         // slot 2: a VID code to the VID register of a level
    LatchedVidController,  // slot 7: a VID code, taken in through the latch
    StepController,        // slot 3: a voltage step
    DriverVoltageTable,    // older supported cards: millivolts in the level's table entry
};

[[nodiscard]] GpuVoltageDevice GpuVoltageDeviceOf(const GpuTable& table, GpuIndex gpu);

// What the caller asks for, in the terms it holds the voltage in; each device reads the value in
// its own unit.
struct GpuVoltageRequest {
    enum class Kind {
        // Whole millivolts as the user settings file keeps them. A VID controller takes the file's
        // VID code (WholeMillivoltsToVid) and writes nothing for a code outside its range; the
        // slot-2 controller writes only to a level whose VID register is known, and without one
        // the level's voltage goes to the driver's table as on a card without the controller.
        // The step controller takes the value's low byte, its step. The driver's table takes
        // level 2 only, and not on offset-clock cards.
        SettingsFile,
        // The main window's GPU voltage control: a VID code for slots 2 and 7, a step for slot 3,
        // each clamped to its device's range. The slot-2 controller writes to the VID register of
        // `level`, or of the level the GPU runs at now when no level is given (reading it also
        // sets that level's register up, with or without a value), and only from an enabled
        // control. The driver's table is no part of it: the apply writes it itself once the user
        // agreed.
        Control,
        // The device's own default: step 0, code 0 through the latch. The slot-2 controller and
        // the driver's table have none.
        DeviceDefault,
    };
    enum class ControlState { Enabled, Disabled };

    [[nodiscard]] static GpuVoltageRequest SettingsFile(int level, std::int32_t millivolts) {
        return {Kind::SettingsFile, level, millivolts, ControlState::Enabled};
    }
    [[nodiscard]] static GpuVoltageRequest Control(std::optional<int> level,
                                                   std::optional<int> value, ControlState state) {
        return {Kind::Control, level, value, state};
    }
    [[nodiscard]] static GpuVoltageRequest DeviceDefault() {
        return {Kind::DeviceDefault, std::nullopt, 0, ControlState::Enabled};
    }

    Kind kind = Kind::DeviceDefault;
    std::optional<int> level;  // 1, 2 or 3
    std::optional<int> value;  // empty: nothing to write
    ControlState state = ControlState::Enabled;
};

// True when the GPU's voltage device has a default of its own (DeviceDefault writes something).
[[nodiscard]] bool GpuVoltageHasDeviceDefault(const GpuTable& table, GpuIndex gpu);

// Sets the GPU's voltage through its device. Success without a write where the request leaves
// nothing to write; -104 when the GPU has no device for the request; -5 for a value the device
// cannot take (nothing written); otherwise the device's status.
[[nodiscard]] GpuStatus SetGpuVoltage(GpuTable& table, GpuIndex gpu,
                                      const GpuVoltageRequest& request);

}  // namespace orvexa
