/*
 * Runs one refresh round over every GPU in the table. A first pass per GPU does the shown GPU's
 * clock check, then reads load, power, temperature, fans and board voltage; a second pass per GPU
 * reads current clocks and voltage sources. Readings land in readouts_, which lasts from one round
 * to the next, so any field a step does not write keeps last round's value. Per-round facts (clock
 * labels, successful thermal reads, the re-enumeration request) go into a fresh RefreshResult
 * through Pass. The passes depend on each other: CheckClocks uses the perf level stored by an
 * earlier ReadClocks, and ReadVoltageSources overwrites the board voltage.
 */
#include "monitor/refresh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "gpu/clock_control.h"
#include "gpu/model_flags.h"
#include "gpu/sensors.h"

namespace orvexa {
namespace {

constexpr std::uint32_t kKhzPerMhz = 1000;
constexpr std::uint32_t kUvPerMv = 1000;
constexpr double kMvPerVolt = 1000.0;
// Marks a readout field whose read failed or whose value would not fit (see Truncated).
constexpr std::int32_t kFailed = -1;

// The rail monitors: a²·b² averaged over the window, then scaled by the shunt.
constexpr double kRailPowerEfficiency = 0.95;
constexpr double kRailShuntOhm = 0.025;
// A window's result above 1 W sets powerValid; smaller results are still stored in power.
constexpr double kPowerValidAboveW = 1.0;

// The current-sense devices in slots 9 to 11 answer a 16-bit count, low byte first, at the
// register their probe reads; each count is 4.9 mW.
constexpr std::uint8_t kCurrentSenseRegister = 0x01;
// Example: a total of 10000 counts is 49 W.
constexpr double kWattsPerCount = 0.0049;
constexpr double kThirdChannelWeight = 1.5;
constexpr double kHighLevelDivisor = 1.1;
constexpr std::array<std::size_t, 3> kCurrentSenseSlots{kSlot9CurrentSense, kSlot10CurrentSense,
                                                        kSlot11CurrentSense};

// The slot-13 device keeps the VID it runs on in register 0x7A; the slot-14 device's reading
// counts 1.25 mV, five to a level.
constexpr std::uint8_t kSlot13VidRegister = 0x7A;
constexpr double kSlot13StandardStepMv = 12.5;
constexpr double kSlot13AlternativeStepMv = 10.0;
constexpr double kSlot14MvPerLevel = 1.25 * ControllerAtD8::kReadingPerLevel;

// The all-clock-frequencies domains of the three clocks.
constexpr std::uint32_t kGraphicsDomain = 0;
constexpr std::uint32_t kMemoryDomain = 4;
constexpr std::uint32_t kProcessorDomain = 7;

// The two driver statuses that mean the GPU handles went stale; callers turn them into a
// re-enumeration request.
bool IsStaleHandle(DriverStatus result) {
    return result == status::kExpectedPhysicalGpuHandle || result == status::kHandleInvalidated;
}

// A value that fits the readout's 32-bit field, else "no value".
std::int32_t Truncated(double value) {
    // NaN, infinities and anything outside the int32 range give kFailed; otherwise the cast
    // truncates toward zero, so 12.9 becomes 12.
    if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return kFailed;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t Mhz(std::uint32_t khz) {
    // Integer division drops the remainder: 1,234,999 kHz gives 1234 MHz; the quotient is at most
    // about 4.29 million, so it fits an int32.
    return static_cast<std::int32_t>(khz / kKhzPerMhz);
}

ClockLabel LabelOf(const ClockReading& clock) {
    ClockLabel label;
    // Compares raw kHz values with the bounds counting as in range: 1,500,000 kHz against
    // 1,000,000..1,400,000 shows "1500" in the out-of-range colour.
    label.text = std::to_string(clock.currentKhz / kKhzPerMhz);
    const bool outOfRange = clock.currentKhz < clock.minKhz || clock.currentKhz > clock.maxKhz;
    label.colour = outOfRange ? kClockLabelOutOfRange : kClockLabelInRange;
    return label;
}

// Device ids whose current-sense sum is divided by kHighLevelDivisor at levels 1 and 2.
bool DividesHighLevels(std::uint16_t pciDeviceId) {
    return IsOneOf(pciDeviceId, {0x1245, 0x0DE0, 0x0DE1, 0x0DC4, 0x1244});
}

// Device ids whose slot-11 count is weighted by kThirdChannelWeight.
bool WeighsThirdChannel(std::uint16_t pciDeviceId) {
    return IsOneOf(pciDeviceId, {0x1080, 0x1081, 0x1086});
}

}  // namespace

void RailPowerAccumulator::Add(double railAVolts, double railBVolts) {
    // Adds a²·b² whether or not the window is full; ReadRailPower checks Full() before calling.
    sum_ += railAVolts * railAVolts * railBVolts * railBVolts;
    ++samples_;
}

double RailPowerAccumulator::TakeWindowPower() {
    // Divides by kWindow, not by samples_: ten samples of a = b = 1 V (sum 10) give sqrt(1) · 0.95
    // / 0.025 = 38 W. The first window's sum also holds kFirstWindowStart; later windows start
    // from 0.
    const double power = std::sqrt(sum_ / kWindow) * kRailPowerEfficiency / kRailShuntOhm;
    sum_ = 0;
    samples_ = 0;
    return power;
}

// What one round gathers besides the readouts.
struct RefreshRound::Pass {
    const RefreshSnapshot& snapshot;
    RefreshResult& result;
    // Only the snapshot's selected GPU counts as shown; the clock check and some failure markings
    // apply to it alone.
    [[nodiscard]] bool Shown(GpuIndex gpu) const { return gpu == snapshot.selectedGpu; }
};

RefreshRound::RefreshRound(RefreshServices services)
    : services_(std::move(services)), table_(*services_.table) {}

RefreshResult RefreshRound::Run(const RefreshSnapshot& snapshot) {
    RefreshResult result;
    Pass pass{snapshot, result};
    const std::uint8_t count = table_.Count();
    for (GpuIndex gpu = 0; gpu < count; ++gpu) {
        FirstPass(pass, gpu);
    }
    for (GpuIndex gpu = 0; gpu < count; ++gpu) {
        SecondPass(pass, gpu);
    }
    if (snapshot.afterRound) {
        // The hook sees readouts_ after both passes, before they are copied into the result.
        snapshot.afterRound(readouts_, count);
    }
    // The result gets a copy; readouts_ stays with the round so the next tick starts from these
    // values.
    result.readouts = readouts_;
    result.gpuCount = count;
    return result;
}

void RefreshRound::FirstPass(Pass& pass, GpuIndex gpu) {
    // Runs before this round's ReadClocks, so the level checked is the one the previous round's
    // second pass stored.
    if (pass.Shown(gpu)) {
        CheckClocks(pass, gpu);
    }
    ReadLoad(gpu);
    ReadPower(gpu);
    ReadTemperature(pass, gpu);
    ReadFans(pass, gpu);
    ReadBoardVoltageOf(gpu);
}

void RefreshRound::SecondPass(Pass& pass, GpuIndex gpu) {
    ReadClocks(pass, gpu);
}

// The shown GPU's clocks at its level, against that level's range. A failure leaves the labels
// empty; a stale handle asks for re-enumeration.
void RefreshRound::CheckClocks(Pass& pass, GpuIndex gpu) {
    LevelClocks clocks;
    const DriverStatus result = ReadLevelClocks(table_, gpu, readouts_[gpu].perfLevel, clocks);
    if (result != status::kOk) {
        // OR-ing keeps a request raised by an earlier GPU in the same round; the labels stay as
        // the fresh result made them, with empty text.
        pass.result.reenumerate = pass.result.reenumerate || IsStaleHandle(result);
        return;
    }
    // Order follows ClockLabelDomain: graphics, shader (the processor clock), memory.
    pass.result.clockLabels = {LabelOf(clocks.graphics), LabelOf(clocks.processor),
                               LabelOf(clocks.memory)};
}

void RefreshRound::ReadLoad(GpuIndex gpu) {
    DynamicPstatesInfo utilisation{};
    std::int32_t& load = readouts_[gpu].gpuLoad;
    // A failed read or a percentage above 100 stores kFailed.
    if (ReadUtilisation(table_, gpu, utilisation) != status::kOk ||
        utilisation.domains[0].percent > 100) {
        load = kFailed;
        return;
    }
    // Readers take 0 for "no reading yet"; an idle GPU shows 1 %.
    load = std::max<std::int32_t>(1, static_cast<std::int32_t>(utilisation.domains[0].percent));
}

void RefreshRound::ReadPower(GpuIndex gpu) {
    // Slots 0 and 3 both present select the rail monitors; otherwise the first present
    // current-sense slot selects the current-sense path, which reads every present slot. With
    // neither, power is not written and keeps last round's value.
    if (table_.SlotPresent(gpu, kSlot0FanController) && table_.SlotPresent(gpu, kSlot3Controller)) {
        ReadRailPower(gpu);
        return;
    }
    for (const std::size_t slot : kCurrentSenseSlots) {
        if (table_.SlotPresent(gpu, slot)) {
            ReadCurrentSensePower(gpu);
            return;
        }
    }
}

// Ten ticks take a sample each; the eleventh takes none and turns the window into watts. The
// measured value is shown as it is, however small, and at any level.
void RefreshRound::ReadRailPower(GpuIndex gpu) {
    GpuReadout& readout = readouts_[gpu];
    // powerMeasured is set every tick, but power is written only on the tick that closes a window;
    // powerValid is never cleared here.
    readout.powerMeasured = 1;
    // The accumulator is shared, so with two rail-monitored cards each tick adds two samples and
    // whichever card finds it full receives the watts. A failed rail read adds no sample and
    // delays the window.
    if (!railPower_.Full()) {
        float railA = 0;
        float railB = 0;
        if (ReadRailA(table_, gpu, railA) == status::kOk &&
            ReadRailB(table_, gpu, railB) == status::kOk) {
            railPower_.Add(railA, railB);
        }
        return;
    }
    const double watts = railPower_.TakeWindowPower();
    if (watts > kPowerValidAboveW) {
        readout.powerValid = 1;
    }
    readout.power = Truncated(watts);
}

void RefreshRound::ReadCurrentSensePower(GpuIndex gpu) {
    const std::uint16_t deviceId = table_.Record(gpu).pciDeviceId;
    double sum = 0;
    for (const std::size_t slot : kCurrentSenseSlots) {
        // Any failed slot read stores kFailed and discards the partial sum.
        if (!table_.SlotPresent(gpu, slot)) {
            continue;
        }
        const std::uint8_t reg[] = {kCurrentSenseRegister};
        std::array<std::uint8_t, 2> bytes{};
        if (table_.I2cRead(gpu, I2cTarget::Slot(slot), reg, bytes) != status::kOk) {
            readouts_[gpu].power = kFailed;
            return;
        }
        // Low byte first: bytes {0x10, 0x27} give 0x2710 = 10000 counts.
        const double count = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
        const bool weighed = slot == kSlot11CurrentSense && WeighsThirdChannel(deviceId);
        // Weighted counts are rounded: 101 becomes round(151.5) = 152.
        sum += weighed ? std::round(count * kThirdChannelWeight) : count;
    }
    if (DividesHighLevels(deviceId)) {
        CurrentClocks clocks;
        // Division applies only when the current-clocks read succeeds and reports level 1 or 2; a
        // sum of 1000 becomes round(909.09) = 909.
        if (ReadCurrentClocks(table_, gpu, clocks) == status::kOk &&
            (clocks.level == 1 || clocks.level == 2)) {
            sum = std::round(sum / kHighLevelDivisor);
        }
    }
    readouts_[gpu].power = Truncated(sum * kWattsPerCount);
}

void RefreshRound::ReadTemperature(Pass& pass, GpuIndex gpu) {
    std::int32_t& temperature = readouts_[gpu].temperature;
    // Reset every round so a failed read never leaves an old temperature; temperatureRead is set
    // only on success.
    temperature = kFailed;
    int celsius = 0;
    if (ReadGpuTemperature(table_, gpu, celsius) == status::kOk) {
        temperature = celsius;
        pass.result.temperatureRead[gpu] = true;
    }
}

void RefreshRound::ReadFans(Pass& pass, GpuIndex gpu) {
    GpuReadout& readout = readouts_[gpu];
    std::optional<ControllerFans> controller;
    // An unset hook or an empty answer falls back to the driver path; a controller answer fills
    // both fans and always counts as a reading.
    if (services_.controllerFans) {
        controller = services_.controllerFans(gpu);
    }
    bool read = false;
    if (controller) {
        readout.fanPercent = controller->fanPercent;
        readout.fanRpm = controller->fanRpm;
        readout.fan2Percent = controller->fan2Percent;
        readout.fan2Rpm = controller->fan2Rpm;
        read = true;
    } else {
        read = ReadFansFromDriver(pass, gpu);
    }
    // The fan rules run only after a successful reading, GPU by GPU within the first pass.
    if (read && pass.snapshot.afterFanReading) {
        pass.snapshot.afterFanReading(gpu, readout);
    }
}

// Fan 1 through the GPU's own fan path. True when a level was read.
bool RefreshRound::ReadFansFromDriver(Pass& pass, GpuIndex gpu) {
    GpuReadout& readout = readouts_[gpu];
    // legacyA cards store the current tick in fanTick on every call, before the read and whatever
    // its outcome; the 32-bit tick is cast to int32.
    if (table_.Flags(gpu).legacyA && services_.tickCount) {
        readout.fanTick = static_cast<std::int32_t>(services_.tickCount());
    }
    const FanControlKind kind = table_.FanKind(gpu);
    if (table_.SlotPresent(gpu, kSlot0FanController) &&
        !table_.SlotPresent(gpu, kSlot3Controller)) {
        // The slot-0 controller counts in rpm; its percent is of the card's fan maximum.
        int rpm = 0;
        if (ReadFanSpeed(table_, gpu, FanUnit::Rpm, rpm) != status::kOk) {
            // Only the shown GPU is marked failed; other GPUs keep last round's fan values.
            if (pass.Shown(gpu)) {
                readout.fanPercent = kFailed;
            }
            return false;
        }
        const int maximum = table_.FanLevelsOf(gpu).maximum;
        // Example: 1800 rpm against a maximum of 3600 gives 50 %; with a maximum of 0 the raw rpm
        // is stored as the percent.
        readout.fanPercent = maximum > 0 ? rpm * 100 / maximum : rpm;
        readout.fanRpm = rpm;
        return true;
    }
    if (kind == FanControlKind::DriverCooler) {
        // The driver cooler's level is what the fan mode reading last found: refresh it first.
        FanMode mode = FanMode::Automatic;
        IgnoreStatus(ReadFanMode(table_, gpu, mode),
                     "a failed mode read leaves the level unknown, and the percent read fails");
    }
    // rpm is read only when the driver's unit query answers Rpm and the cooler is controllable; a
    // failed rpm read alone stores kFailed rpm yet still counts as a reading.
    const bool reportsRpm = FanSpeedUnit(table_, gpu, FanUnit::Rpm) == FanUnit::Rpm &&
                            kind != FanControlKind::NoControllableCooler;
    int rpm = 0;
    const DriverStatus rpmRead =
        reportsRpm ? ReadFanSpeed(table_, gpu, FanUnit::Rpm, rpm) : status::kNotSupported;
    int percent = 0;
    if (ReadFanSpeed(table_, gpu, FanUnit::Percent, percent) != status::kOk) {
        // When rpm is reported, both fields are marked failed for any GPU; otherwise only the
        // shown GPU's percent is.
        if (reportsRpm) {
            readout.fanRpm = kFailed;
            readout.fanPercent = kFailed;
        } else if (pass.Shown(gpu)) {
            readout.fanPercent = kFailed;
        }
        return false;
    }
    readout.fanPercent = percent;
    readout.fanRpm = rpmRead == status::kOk ? rpm : kFailed;
    return true;
}

// Volts from the on-card monitor, as whole millivolts.
void RefreshRound::ReadBoardVoltageOf(GpuIndex gpu) {
    float volts = 0;
    std::int32_t& voltage = readouts_[gpu].voltage;
    // A failed read or a negative value stores kFailed; 1.0625 V gives 1062 mV after truncation.
    if (ReadBoardVoltage(table_, gpu, volts) != status::kOk || volts < 0) {
        voltage = kFailed;
        return;
    }
    voltage = Truncated(static_cast<double>(volts) * kMvPerVolt);
}

void RefreshRound::ReadClocks(Pass& pass, GpuIndex gpu) {
    GpuReadout& readout = readouts_[gpu];
    CurrentClocks clocks;
    const DriverStatus read = ReadCurrentClocks(table_, gpu, clocks);
    // On failure the three clocks are marked, perfLevel keeps the old level and ReadVoltageSources
    // is skipped, so voltage keeps the first pass's board reading.
    if (read != status::kOk) {
        readout.gpuClock = kFailed;
        readout.shaderClock = kFailed;
        readout.memClock = kFailed;
        pass.result.reenumerate = pass.result.reenumerate || IsStaleHandle(read);
        return;
    }
    // Stored for the next round's CheckClocks.
    readout.perfLevel = clocks.level;
    AllClockFrequencies all{};
    const bool allRead = ReadAllClockFrequencies(table_, gpu, all) == status::kOk;
    const ModelFlags flags = table_.Flags(gpu);
    // Boost and offset-clock cards report their running clocks only in the all-clocks record.
    const bool fromAllClocks = flags.AnyBoostFamily() || flags.offsetClock;
    const auto domainClock = [&](std::uint32_t domain, std::uint32_t readKhz) {
        // Every clock needs a successful all-clocks read with bit 0 of its domain's present field
        // set, even when the value itself comes from the current-clocks read.
        if (!allRead || (all.domains[domain].present & 1U) == 0) {
            return kFailed;
        }
        return Mhz(fromAllClocks ? all.domains[domain].frequencyKhz : readKhz);
    };
    readout.gpuClock = domainClock(kGraphicsDomain, clocks.graphicsKhz);
    readout.shaderClock = domainClock(kProcessorDomain, clocks.processorKhz);
    readout.memClock = domainClock(kMemoryDomain, clocks.memoryKhz);
    ReadVoltageSources(pass, gpu);
}

// Only offset-clock cards show a voltage after the second pass: the driver's core rail, unless a
// voltage device answers with something other than 0.
void RefreshRound::ReadVoltageSources(Pass& pass, GpuIndex gpu) {
    std::int32_t& voltage = readouts_[gpu].voltage;
    // Overwrites the first pass's board voltage: cards without offsetClock end the round with 0.
    voltage = 0;
    if (!table_.Flags(gpu).offsetClock) {
        return;
    }
    std::uint32_t microvolts = 0;
    if (ReadCoreVoltageRail(table_, gpu, microvolts) == status::kOk) {
        // Example: 1,050,000 µV gives 1050 mV; a failed rail read leaves 0.
        voltage = static_cast<std::int32_t>(microvolts / kUvPerMv);
    }
    double deviceMv = 0;
    std::uint8_t vid = 0;
    // A present slot-13 device whose register read fails falls through to the slot-14 check.
    if (table_.SlotPresent(gpu, kSlot13Controller) &&
        table_.ReadRegister(gpu, kSlot13Controller, kSlot13VidRegister, vid) == status::kOk) {
        const bool alternative =
            pass.snapshot.auxiliaryRange[gpu] == ControllerAt10::AuxiliaryRange::Alternative;
        // Example: VID 80 gives 1000 mV in the standard range and 800 mV in the alternative one.
        deviceMv = vid * (alternative ? kSlot13AlternativeStepMv : kSlot13StandardStepMv);
    } else if (table_.SlotPresent(gpu, kSlot14ControllerAtD8)) {
        int level = 0;
        if (ControllerAtD8(table_, gpu).ReadLevel(level) == status::kOk) {
            deviceMv = level * kSlot14MvPerLevel;
        }
    }
    // A device result of 0 leaves the core-rail value; any other result replaces it.
    if (deviceMv != 0) {
        voltage = Truncated(deviceMv);
    }
}

}  // namespace orvexa
