#include "gpu/sensors.h"

#include <cstring>

namespace orvexa {
namespace {

constexpr std::size_t kSlot0 = 0;
constexpr std::size_t kSlot1 = 1;
constexpr std::size_t kSlot2 = 2;
constexpr std::size_t kSlot3 = 3;

constexpr std::uint8_t kSlot2VidSelectRegister = 0x1C;
constexpr std::uint8_t kSlot2FirstVidRegister = 0x15;
constexpr std::uint8_t kSlot2LastVidRegister = 0x18;

template <typename T>
T VersionedStruct(std::uint32_t version, std::size_t size = sizeof(T)) {
    T value;
    std::memset(&value, 0, sizeof(T));
    value.version = MakeStructVersion(size, version);
    return value;
}

int LevelFromFlags(std::uint32_t flags) {
    if (flags == 0 || flags == 1) {
        return 1;
    }
    if ((flags & 0x2) != 0) {
        return 3;
    }
    return (flags & 0x4) != 0 ? 2 : 0;
}

int CurrentLevel(const PerfClockTable& table, const PerfClockLevel& entry) {
    if (table.format == 4) {
        if ((entry.flags & 0x4) != 0 && entry.mode == 3) {
            return 2;
        }
        if ((entry.flags & 0x5) != 0 && entry.mode == 2) {
            return 4;
        }
    }
    return LevelFromFlags(entry.flags);
}

// Slot 2 keeps, per level index (1 → 0, 3 → 1, 2 → 2), a VID register and a known flag.
std::ptrdiff_t VidIndexOfLevel(int level) {
    return level == 1 ? 0 : level == 3 ? 1 : level == 2 ? 2 : -1;
}

void RememberVidRegister(I2cSlot& slot, int level, std::uint8_t reg) {
    const std::ptrdiff_t index = VidIndexOfLevel(level);
    if (index >= 0 && reg >= kSlot2FirstVidRegister && reg <= kSlot2LastVidRegister) {
        slot.extra[static_cast<std::size_t>(index) * 2] = reg;
        slot.extra[static_cast<std::size_t>(index) * 2 + 1] = 1;
    }
}

bool VidRegisterKnown(const I2cSlot& slot, int level) {
    const std::ptrdiff_t index = VidIndexOfLevel(level);
    return index >= 0 && slot.extra[static_cast<std::size_t>(index) * 2 + 1] != 0;
}

// Levels 1 and 2 find their VID register from the controller's selection; the other of the two
// takes the neighbouring register.
void SetUpVidRegister(GpuTable& table, GpuIndex gpu, int level) {
    I2cSlot& slot = table.Record(gpu).i2cSlots[kSlot2];
    if ((level != 1 && level != 2) || VidRegisterKnown(slot, level)) {
        return;
    }
    std::uint8_t select = 0;
    if (table.ReadRegister(gpu, kSlot2, kSlot2VidSelectRegister, select) != status::kOk) {
        return;
    }
    const auto selected = static_cast<std::uint8_t>(kSlot2FirstVidRegister + ((select >> 4) & 0x3));
    RememberVidRegister(slot, level, selected);
    const int other = level == 1 ? 2 : 1;
    if (!VidRegisterKnown(slot, other)) {
        RememberVidRegister(slot, other,
                            static_cast<std::uint8_t>(level == 1 ? selected + 1 : selected - 1));
    }
}

DriverStatus ReadRegisterOf(GpuTable& table, GpuIndex gpu, std::size_t slot, std::uint8_t reg,
                            int& value) {
    std::uint8_t byte = 0;
    const DriverStatus result = table.ReadRegister(gpu, slot, reg, byte);
    if (result == status::kOk) {
        value = byte;
    }
    return result;
}

}  // namespace

int FirstControllableCooler(const CoolerSettings& settings) {
    const std::uint32_t count = std::min<std::uint32_t>(settings.count, kMaxCoolers);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (settings.coolers[i].controlType == 1) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

DriverStatus ReadGpuTemperature(GpuTable& table, GpuIndex gpu, int& celsius) {
    auto thermal = VersionedStruct<ThermalSettings>(2);
    const DriverStatus result =
        table.Api().GetThermalSettings(table.Record(gpu).handle, kAllThermalSensors, &thermal);
    if (result != status::kOk) {
        return result;
    }
    const std::uint32_t count = std::min<std::uint32_t>(thermal.count, 3);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (thermal.sensors[i].target == kThermalTargetGpu) {
            celsius = thermal.sensors[i].currentC;
            return status::kOk;
        }
    }
    celsius = -1;
    return status::kError;
}

DriverStatus ReadCurrentClocks(GpuTable& table, GpuIndex gpu, CurrentClocks& clocks) {
    auto perfTable = std::make_unique<PerfClockTable>(VersionedStruct<PerfClockTable>(2));
    const DriverStatus result =
        table.Api().GetPerfClockTable(table.Record(gpu).handle, 0xFFFFFFFFu, perfTable.get());
    if (result != status::kOk) {
        return result;
    }
    if (perfTable->levelCount == 0) {
        return status::kExpectedPhysicalGpuHandle;
    }
    // The driver lists the level the GPU runs at now first.
    const PerfClockLevel& entry = perfTable->levels[0];
    CurrentClocks read;
    read.level = CurrentLevel(*perfTable, entry);
    const std::uint32_t domains =
        std::min<std::uint32_t>(perfTable->domainCount, kPerfClockDomains);
    for (std::uint32_t d = 0; d < domains; ++d) {
        const PerfClockDomain& domain = entry.domains[d];
        if (domain.domain == kClockDomainGraphics) {
            read.graphicsKhz = domain.currentKhz;
        } else if (domain.domain == kClockDomainProcessor) {
            read.processorKhz = domain.currentKhz;
        } else if (domain.domain == kClockDomainMemory) {
            read.memoryKhz = domain.currentKhz;
        }
    }
    clocks = read;
    if (table.SlotPresent(gpu, kSlot2) && read.level != 0) {
        SetUpVidRegister(table, gpu, read.level);
    }
    return status::kOk;
}

DriverStatus ReadCoolerSettings(GpuTable& table, GpuIndex gpu, CoolerSettings& settings) {
    settings = VersionedStruct<CoolerSettings>(4);
    GpuRecord& record = table.Record(gpu);
    const DriverStatus result =
        table.Api().GetCoolerSettings(record.handle, kAllCoolers, &settings);
    if (result != status::kOk) {
        return result;
    }
    {
        const std::lock_guard lock(record.coolerCopyLock);
        record.coolerCopy = settings;
    }
    if (settings.count == 0) {
        record.SetFanKind(FanControlKind::NoControllableCooler);
    }
    return status::kOk;
}

namespace {

DriverStatus ReadDriverFanMode(GpuTable& table, GpuIndex gpu, FanMode& mode) {
    GpuRecord& record = table.Record(gpu);
    if (record.FanKind() == FanControlKind::OnCardController) {
        table.Sleeper().SleepFor(std::chrono::milliseconds(20));
    }
    CoolerSettings settings{};
    DriverStatus result = ReadCoolerSettings(table, gpu, settings);
    const int cooler = result == status::kOk ? FirstControllableCooler(settings) : -1;
    if (cooler < 0) {
        record.coolerLevelPercent.store(-1);
        return result == status::kOk ? status::kNotSupported : result;
    }
    const CoolerEntry& entry = settings.coolers[cooler];
    mode = entry.currentPolicy == kCoolerPolicyManual ? FanMode::Manual : FanMode::Automatic;
    auto capability = VersionedStruct<FanCapability>(1);
    const bool idleReportsZero =
        table.Api().GetFanCapability(record.handle, &capability) == status::kOk &&
        (capability.flags & 0x1) != 0;
    const bool stopped = idleReportsZero && entry.active == 0;
    record.coolerLevelPercent.store(stopped ? 0 : static_cast<std::int32_t>(entry.currentLevel));
    return status::kOk;
}

}  // namespace

DriverStatus ReadFanMode(GpuTable& table, GpuIndex gpu, FanMode& mode) {
    const FanControlKind kind = table.FanKind(gpu);
    if (kind == FanControlKind::NoControllableCooler) {
        return status::kError;
    }
    if (table.SlotPresent(gpu, kSlot0) && !table.SlotPresent(gpu, kSlot3)) {
        int control = 0;
        const DriverStatus result = ReadRegisterOf(table, gpu, kSlot0, 0x60, control);
        if (result == status::kOk) {
            mode = (control & 0x1) != 0 ? FanMode::Manual : FanMode::Automatic;
        }
        return result;
    }
    if (kind == FanControlKind::OnCardControllerF) {
        int control = 0;
        const DriverStatus result = ReadRegisterOf(table, gpu, kSlot1, 0x5D, control);
        if (result == status::kOk) {
            mode = control < 224 ? FanMode::Automatic : FanMode::Manual;
        }
        return result;
    }
    return ReadDriverFanMode(table, gpu, mode);
}

namespace {

// The slot-0 controller counts 1,500,000 / rpm; a zero count has no speed to give.
DriverStatus Slot0Rpm(GpuTable& table, GpuIndex gpu, std::uint8_t highReg, std::uint8_t lowReg,
                      int& rpm, bool zeroMeansStopped) {
    int high = 0;
    int low = 0;
    DriverStatus result = ReadRegisterOf(table, gpu, kSlot0, highReg, high);
    if (result == status::kOk) {
        result = ReadRegisterOf(table, gpu, kSlot0, lowReg, low);
    }
    if (result != status::kOk) {
        return result;
    }
    const int count = high * 256 + low;
    if (count == 0) {
        if (!zeroMeansStopped) {
            return status::kError;
        }
        rpm = 0;
        return status::kOk;
    }
    rpm = 1'500'000 / count;
    return status::kOk;
}

DriverStatus OnCardFanSpeed(GpuTable& table, GpuIndex gpu, FanUnit unit, int& value) {
    const GpuRecord& record = table.Record(gpu);
    const bool echo = (record.identity.flagWord.load() & kFlagTachometerEcho) != 0;
    if (unit == FanUnit::Rpm && echo) {
        int count = 0;
        int unused = 0;
        DriverStatus result = ReadRegisterOf(table, gpu, kSlot1, 0x28, count);
        if (result == status::kOk) {
            result = ReadRegisterOf(table, gpu, kSlot1, 0x29, unused);
        }
        if (result != status::kOk) {
            return result;
        }
        if (count == 0) {
            return status::kError;  // no period counted: no speed to report
        }
        const int rpm = 5'400'000 / count;
        value = rpm < 100 ? 0 : rpm;
        return status::kOk;
    }
    const std::uint8_t levelRegister =
        record.FanKind() == FanControlKind::OnCardControllerF ? 0x31 : 0x30;
    int raw = 0;
    const DriverStatus result = ReadRegisterOf(table, gpu, kSlot1, levelRegister, raw);
    if (result == status::kOk) {
        value = raw * 100 / 255;
    }
    return result;
}

}  // namespace

DriverStatus ReadFanSpeed(GpuTable& table, GpuIndex gpu, FanUnit unit, int& value) {
    switch (table.FanKind(gpu)) {
        case FanControlKind::DriverCooler: {
            if (unit == FanUnit::Rpm) {
                std::uint32_t rpm = 0;
                const DriverStatus result =
                    table.Api().GetTachReading(table.Record(gpu).handle, &rpm);
                if (result == status::kOk) {
                    value = static_cast<int>(rpm);
                }
                return result;
            }
            const std::int32_t level = table.Record(gpu).coolerLevelPercent.load();
            if (level < 0) {
                return status::kError;
            }
            value = level;
            return status::kOk;
        }
        case FanControlKind::OnCardController:
        case FanControlKind::OnCardControllerF:
            return OnCardFanSpeed(table, gpu, unit, value);
        case FanControlKind::Slot0Controller: {
            if (unit == FanUnit::Rpm) {
                return Slot0Rpm(table, gpu, 0x16, 0x17, value, /*zeroMeansStopped=*/true);
            }
            int control = 0;
            const DriverStatus result = ReadRegisterOf(table, gpu, kSlot0, 0x60, control);
            if (result != status::kOk) {
                return result;
            }
            return Slot0Rpm(table, gpu, 0x74, 0x75, value, /*zeroMeansStopped=*/false);
        }
        default:
            return status::kNotSupported;
    }
}

}  // namespace orvexa
