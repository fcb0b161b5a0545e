// Finding the on-card I2C devices of a GPU by the detector table, and setting up what was found.
#include "gpu/devices/detectors.h"
#include "gpu/devices/slot0_fan_controller.h"
#include "gpu/devices/slot1_fan_controller.h"
#include "gpu/gpu_table.h"
#include "gpu/sensors.h"

namespace orvexa {

// A slot keeps its address only when the device passes its test; a row that does not apply to
// the GPU leaves its slot empty without a transfer.
void GpuTable::ProbeSlots(GpuIndex gpu) {
    GpuRecord& record = Record(gpu);
    GpuI2cBus bus(*this, gpu);
    for (const SlotDetector& detector : SlotDetectors()) {
        I2cSlot& entry = record.i2cSlots[detector.slot];
        entry.address = 0;
        if (!detector.AppliesTo(record.pciDeviceId)) {
            continue;
        }
        for (const std::uint8_t address : detector.addresses) {
            if (address == 0) {
                break;
            }
            entry.address = address;
            if (detector.probe(bus, detector.slot, address)) {
                break;
            }
            entry.address = 0;
        }
        if (entry.address != 0) {
            SetUpFoundDevice(gpu, detector.device);
        }
    }
}

void GpuTable::SetUpFoundDevice(GpuIndex gpu, OnCardDevice device) {
    GpuRecord& record = Record(gpu);
    switch (device) {
        case OnCardDevice::Slot0FanController:
            // A slot-3 controller (probed first) keeps the fan to the driver.
            if (!record.SlotPresent(kSlot3Controller)) {
                record.SetFanKind(FanControlKind::Slot0Controller);
                SetUpSlot0Controller(gpu);
            }
            break;
        case OnCardDevice::Slot1FanController:
            record.fan.maximum = 100;
            record.SetFanKind(FanControlKind::OnCardController);
            IgnoreStatus(Slot1FanController(*this, gpu).Unlock(),
                         "the controller answers its probe either way");
            break;
        case OnCardDevice::VidController:
        case OnCardDevice::LatchedVidController: {
            // The first reading of the current clocks sets up the level's VID register.
            CurrentClocks clocks;
            IgnoreStatus(ReadCurrentClocks(*this, gpu, clocks), "a later reading sets it up");
            break;
        }
        case OnCardDevice::ControllerAt60:
        case OnCardDevice::ControllerAt10:
        case OnCardDevice::ControllerAtD8:
        case OnCardDevice::Monitor:
            break;  // found is all they need
    }
}

void GpuTable::SetUpSlot0Controller(GpuIndex gpu) {
    GpuRecord& record = Record(gpu);
    Slot0FanController controller(*this, gpu);
    const bool small = controller.SetUp() == Slot0FanController::FanSize::Small;
    record.identity.flagWord.fetch_or(small ? kFlagSlot0SmallFan : kFlagSlot0LargeFan);
    const int maximum = record.identity.flagWord.load() == kFlagSlot0SmallFan ? 3000 : 5500;
    record.fan.maximum = maximum;
    record.fan.stored = maximum * 75 / 100;
    record.fan.minimum = maximum * 51 / 100;
    record.slot0LowTemperatureC = 50;
    record.slot0HighTemperatureC = 75;
    IgnoreStatus(controller.CalibrateTemperature(
                     [this, gpu](int& celsius) { return ReadGpuTemperature(*this, gpu, celsius); }),
                 "the controller keeps the offset it had");
}

void GpuTable::ReadFanRanges(GpuIndex gpu) {
    GpuRecord& record = Record(gpu);
    const bool slot0 = record.SlotPresent(kSlot0FanController);
    if (slot0 && !record.SlotPresent(kSlot3Controller)) {
        IgnoreStatus(Slot0FanController(*this, gpu).ClearStartUpControlBit(),
                     "the controller's fan runs either way");
        return;
    }
    CoolerSettings settings{};
    if (ReadCoolerSettings(*this, gpu, settings) != status::kOk) {
        return;
    }
    const int cooler = FirstControllableCooler(settings);
    if (cooler < 0) {
        return;
    }
    const CoolerEntry& entry = settings.coolers[cooler];
    if (!record.SlotPresent(kSlot1FanController)) {
        record.fan.maximum = static_cast<int>(entry.currentMaxLevel);
    }
    record.fan.minimum = static_cast<int>(entry.currentMinLevel);
}

}  // namespace orvexa
