// Finding the on-card I2C devices of a GPU, and setting up the slot-0 fan controller.
#include <algorithm>
#include <array>
#include <vector>

#include "gpu/gpu_table.h"
#include "gpu/sensors.h"

namespace orvexa {
namespace {

// Slot numbers of the on-card devices.
enum Slot : std::size_t {
    kSlot0FanController = 0,
    kSlot1FanController = 1,
    kSlot2VidController = 2,
    kSlot3Controller = 3,
    kSlot5Controller = 5,
    kSlot6Controller = 6,
    kSlot7VidController = 7,
    kSlot12Controller = 12,
    kSlot13Controller = 13,
    kSlot14Device = 14,
};

constexpr std::array<std::size_t, 14> kProbeOrder{3, 0, 1, 2, 5, 6, 12, 13, 7, 8, 9, 10, 11, 14};

// The slot-0 controller: its own address in register 0x04, temperature in 0x14 (sampled by
// setting bit 2 of 0x01), the sensor offset in 0x64.
constexpr std::uint8_t kSlot0AddressEcho = 0x04;
constexpr std::uint8_t kSlot0Config = 0x02;
constexpr std::uint8_t kSlot0Sample = 0x01;
constexpr std::uint8_t kSlot0Temperature = 0x14;
constexpr std::uint8_t kSlot0Control = 0x60;
constexpr std::uint8_t kSlot0TemperatureOffset = 0x64;
constexpr std::uint8_t kSlot0FanSize = 0x92;
constexpr int kCalibrationSamples = 8;
constexpr int kFewestGoodSamples = 3;

bool ReadsAs(GpuTable& table, GpuIndex gpu, std::size_t slot, std::uint8_t reg,
             std::uint8_t expected) {
    std::uint8_t value = 0;
    return table.ReadRegister(gpu, slot, reg, value) == status::kOk && value == expected;
}

bool Readable(GpuTable& table, GpuIndex gpu, std::size_t slot, std::uint8_t reg) {
    std::uint8_t value = 0;
    return table.ReadRegister(gpu, slot, reg, value) == status::kOk;
}

}  // namespace

void GpuTable::ProbeSlots(GpuIndex gpu) {
    for (const std::size_t slot : kProbeOrder) {
        if (!ProbeSlot(gpu, slot)) {
            Record(gpu).i2cSlots[slot].address = 0;
        }
    }
}

// Probes one slot; the slot keeps its address only when the device passes its test.
bool GpuTable::ProbeSlot(GpuIndex gpu, std::size_t slot) {
    GpuRecord& record = Record(gpu);
    const std::uint16_t id = record.pciDeviceId;
    I2cSlot& entry = record.i2cSlots[slot];
    switch (slot) {
        case kSlot0FanController:
            return ProbeSlot0(gpu);
        case kSlot1FanController:
            entry.address = 0x5C;
            if (!ReadsAs(*this, gpu, slot, 0x3D, 's') || !ReadsAs(*this, gpu, slot, 0x3E, 'A')) {
                return false;
            }
            record.fan.maximum = 100;
            record.SetFanKind(FanControlKind::OnCardController);
            (void)WriteRegister(gpu, slot, 0x7B, 0x55);
            return true;
        case kSlot2VidController:
        case kSlot7VidController: {
            const bool slot2 = slot == kSlot2VidController;
            if (slot2 ? !IsOneOf(id, {0x05E2, 0x05E3, 0x05E6})
                      : !IsOneOf(id, {0x0E22, 0x1200, 0x1244})) {
                return false;
            }
            entry.address = 0xE0;
            if (!ReadsAs(*this, gpu, slot, 0x1A, slot2 ? 0x0A : 0x0C)) {
                return false;
            }
            CurrentClocks clocks;
            (void)ReadCurrentClocks(*this, gpu, clocks);  // sets up the level's VID register
            return true;
        }
        case kSlot3Controller:
            if (!IsOneOf(id, {0x0CA3, 0x0DE0, 0x0DE1})) {
                return false;
            }
            entry.address = 0x60;
            return ProbeWritableRegister(gpu, slot, 0x01, /*changeValue=*/true);
        case kSlot5Controller:
            entry.address = 0x10;
            return Readable(*this, gpu, slot, 0x62);
        case kSlot6Controller:
            if (!IsOneOf(id, {0x0E22, 0x1200, 0x1244, 0x1080, 0x1180, 0x11C0, 0x1004,
                              0x1005, 0x100A, 0x1187, 0x1007, 0x1184, 0x13C2, 0x13C0,
                              0x17C8, 0x1B80, 0x1B81, 0x1B06, 0x1B82, 0x1E07})) {
                return false;
            }
            entry.address = 0x60;
            return ProbeWritableRegister(gpu, slot, 0x01, /*changeValue=*/false);
        case kSlot12Controller:
            if (!IsOneOf(id, {0x1380, 0x13C2, 0x13C0, 0x1401, 0x1C02, 0x1C03})) {
                return false;
            }
            entry.address = 0x10;
            return ProbeWritableRegister(gpu, slot, 0x6F, /*changeValue=*/true);
        case kSlot13Controller:
            entry.address = 0x10;
            return Readable(*this, gpu, slot, 0x7A);
        case kSlot14Device:
            entry.address = 0xD8;
            return Readable(*this, gpu, slot, 0x00);
        default: {  // slots 8 to 11
            static constexpr std::array<std::uint8_t, 4> kAddresses{0x30, 0x90, 0x92, 0x94};
            entry.address = kAddresses[slot - 8];
            return Readable(*this, gpu, slot, 0x01);
        }
    }
}

// Reads v, writes v (or a changed value), and reads it back. A changed value is put back
// afterwards, so probing leaves the controller as it was found.
bool GpuTable::ProbeWritableRegister(GpuIndex gpu, std::size_t slot, std::uint8_t reg,
                                     bool changeValue) {
    std::uint8_t original = 0;
    if (ReadRegister(gpu, slot, reg, original) != status::kOk) {
        return false;
    }
    const std::uint8_t probe =
        changeValue ? static_cast<std::uint8_t>(original != 0 ? original - 1 : 1) : original;
    std::uint8_t readBack = 0;
    const bool writable = WriteRegister(gpu, slot, reg, probe) == status::kOk &&
                          ReadRegister(gpu, slot, reg, readBack) == status::kOk &&
                          readBack == probe;
    if (changeValue && writable) {
        (void)WriteRegister(gpu, slot, reg, original);
    }
    return writable;
}

bool GpuTable::ProbeSlot0(GpuIndex gpu) {
    GpuRecord& record = Record(gpu);
    for (const std::uint8_t address : {std::uint8_t{0x5C}, std::uint8_t{0x5A}}) {
        record.i2cSlots[kSlot0FanController].address = address;
        if (ReadsAs(*this, gpu, kSlot0FanController, kSlot0AddressEcho, address)) {
            if (!record.SlotPresent(kSlot3Controller)) {
                record.SetFanKind(FanControlKind::Slot0Controller);
                SetUpSlot0Controller(gpu);
            }
            return true;
        }
    }
    return false;
}

void GpuTable::SetUpSlot0Controller(GpuIndex gpu) {
    GpuRecord& record = Record(gpu);
    std::uint8_t config = 0;
    if (ReadRegister(gpu, kSlot0FanController, kSlot0Config, config) == status::kOk &&
        config >= 64) {
        (void)WriteRegister(gpu, kSlot0FanController, kSlot0Config,
                            static_cast<std::uint8_t>(config & 0x3F));
    }
    std::uint8_t fanSize = 0;
    const bool readSize =
        ReadRegister(gpu, kSlot0FanController, kSlot0FanSize, fanSize) == status::kOk;
    const bool small = readSize && (fanSize & 0x04) != 0;
    record.identity.flagWord.fetch_or(small ? kFlagSlot0SmallFan : kFlagSlot0LargeFan);
    const int maximum = record.identity.flagWord.load() == kFlagSlot0SmallFan ? 3000 : 5500;
    record.fan.maximum = maximum;
    record.fan.stored = maximum * 75 / 100;
    record.fan.minimum = maximum * 51 / 100;
    record.slot0LowTemperatureC = 50;
    record.slot0HighTemperatureC = 75;
    CalibrateSlot0Temperature(gpu);
}

// The controller's sensor is corrected by the average gap to the GPU's own sensor, leaving out
// the largest and the smallest of eight samples.
void GpuTable::CalibrateSlot0Temperature(GpuIndex gpu) {
    std::uint8_t oldOffset = 0;
    if (ReadRegister(gpu, kSlot0FanController, kSlot0TemperatureOffset, oldOffset) != status::kOk) {
        return;
    }
    std::vector<int> gaps;
    for (int sample = 0; sample < kCalibrationSamples; ++sample) {
        int gpuC = 0;
        std::uint8_t sampleControl = 0;
        std::uint8_t controllerC = 0;
        const bool good =
            ReadGpuTemperature(*this, gpu, gpuC) == status::kOk &&
            ReadRegister(gpu, kSlot0FanController, kSlot0Sample, sampleControl) == status::kOk &&
            WriteRegister(gpu, kSlot0FanController, kSlot0Sample,
                          static_cast<std::uint8_t>(sampleControl | 0x04)) == status::kOk &&
            ReadRegister(gpu, kSlot0FanController, kSlot0Temperature, controllerC) == status::kOk;
        if (good) {
            gaps.push_back(gpuC - controllerC);
        }
    }
    if (gaps.size() < static_cast<std::size_t>(kFewestGoodSamples)) {
        return;
    }
    const auto [smallest, largest] = std::minmax_element(gaps.begin(), gaps.end());
    int sum = 0;
    for (const int gap : gaps) {
        sum += gap;
    }
    const int average = (sum - *smallest - *largest) / static_cast<int>(gaps.size() - 2);
    const int offset = average + static_cast<std::int8_t>(oldOffset);
    (void)WriteRegister(gpu, kSlot0FanController, kSlot0TemperatureOffset,
                        static_cast<std::uint8_t>(offset));
}

void GpuTable::ReadFanRanges(GpuIndex gpu) {
    GpuRecord& record = Record(gpu);
    const bool slot0 = record.SlotPresent(kSlot0FanController);
    if (slot0 && !record.SlotPresent(kSlot3Controller)) {
        std::uint8_t control = 0;
        if (ReadRegister(gpu, kSlot0FanController, kSlot0Control, control) == status::kOk) {
            (void)WriteRegister(gpu, kSlot0FanController, kSlot0Control,
                                static_cast<std::uint8_t>(control & ~0x02));
        }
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
