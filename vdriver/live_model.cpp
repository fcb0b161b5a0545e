/*
 * Simulates one GPU over time. Each Step sets load from a two-wave pattern, caps power by the
 * lowest power and temperature limits, eases the graphics clock toward its target under that cap,
 * then derives power, fan and temperature from the new values. Readings are read through Current,
 * so a pinned value feeds every later formula while Set keeps updating the model's own value
 * underneath. Policy states, the manual fan level and ClockState changed from outside are read on
 * every step, so changes take effect at the next Advance.
 */
#include "vdriver/live_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "gpu/driver_types.h"

namespace orvexa::vdriver {
namespace {

constexpr double kMaxStepS = 0.5;  // integration step; keeps the model stable for long jumps
constexpr double kFanTimeConstantS = 3.0;
constexpr double kClockTimeConstantS = 0.5;
constexpr double kLoadedThresholdPercent = 20.0;
constexpr double kAutoFanStartC = 40.0;
constexpr double kAutoFanFullC = 85.0;
constexpr double kPercentX1000 = 100'000.0;  // 100 % in the policies' unit
constexpr double kCelsiusUnit = 256.0;       // the thermal policies count 1/256 °C
constexpr double kNoCap = std::numeric_limits<double>::infinity();
// How much more power the card draws at full over-voltage (percent or offset) and when its
// voltage is locked: a little, as a real card does.
constexpr double kFullOverVoltagePowerShare = 0.04;
constexpr double kVoltageLockPowerShare = 0.03;
constexpr double kFullOverVoltageUv = 100'000.0;
// One lock per id, in this order; StartingClockState builds ClockState.locks by walking this
// array.
constexpr std::array<std::uint32_t, 5> kLockIds{kLockGraphicsMax, kLockGraphicsMin, kLockMemoryMax,
                                                kLockMemoryMin, kLockVoltage};

constexpr std::size_t Index(Reading reading) {
    return static_cast<std::size_t>(reading);
}

// Exponential easing toward target. Example: current 30, target 80, 0.5 s with a 3 s constant
// gives 80 - 50 * exp(-1/6) ≈ 37.7. A time constant of 0 would divide by zero, which is why
// ReadThermal rejects timeConstantS ≤ 0.
double Approach(double current, double target, double seconds, double timeConstant) {
    return target + (current - target) * std::exp(-seconds / timeConstant);
}

const ClockDomainDescription* FindDomain(const PerformanceLevelDescription& level,
                                         std::uint32_t domain) {
    for (const auto& entry : level.domains) {
        if (entry.domain == domain) {
            return &entry;
        }
    }
    return nullptr;
}

ClockState StartingClockState(const GpuDescription& gpu, const ClockCapabilities& clocks) {
    ClockState state;
    state.overVoltagePercent = clocks.overVoltagePercent;
    for (const std::uint32_t id : kLockIds) {
        // Only the voltage entry can start locked, and only when voltageLockUv is nonzero; every
        // other entry starts disabled with value 0.
        const bool lockedVoltage = id == kLockVoltage && clocks.voltageLockUv != 0;
        state.locks.push_back({id, lockedVoltage ? kLockTypeVoltageUv : kLockTypeDisabled,
                               lockedVoltage ? clocks.voltageLockUv : 0});
    }
    state.curveOffsetsKhz.assign(clocks.CurvePoints(), 0);
    // The 2D level runs at the idle voltage, the 3D levels at the loaded one.
    for (const auto& level : gpu.levels) {
        // Levels whose flags are 0 or 1 get the idle voltage; any other flags value gets the
        // loaded one.
        const bool idle = level.flags == 0 || level.flags == 1;
        state.levelVoltagesMv.push_back(
            (idle ? gpu.readings.coreIdleUv : gpu.readings.coreLoadedUv) / 1000);
    }
    return state;
}

}  // namespace

std::optional<Reading> ReadingByName(std::string_view name) {
    // Matched by position, so index i names Reading i and this list must keep the enum's order;
    // any other name yields nullopt.
    static constexpr std::array<std::string_view, Index(Reading::Count)> kNames{
        "temperature", "load", "graphicsClock", "memoryClock", "power", "fanLevel", "fanRpm"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) {
            return static_cast<Reading>(i);
        }
    }
    return std::nullopt;
}

LiveModel::LiveModel(const GpuDescription& gpu)
    : thermal_(gpu.thermal),
      power_(gpu.power),
      clocks_(ResolveClocks(gpu.clocks, static_cast<std::uint16_t>(gpu.deviceId >> 16))),
      clockState_(StartingClockState(gpu, clocks_)) {
    for (const auto& policy : power_.powerPolicies) {
        powerPolicies_.push_back({policy.defaultPercentX1000, 0});
    }
    for (const auto& policy : power_.thermalPolicies) {
        thermalPolicies_.push_back({policy.defaultLimit, 0});
    }
    // The lowest level's graphics clock is the idle clock, the highest the loaded clock.
    for (const auto& level : gpu.levels) {
        if (const auto* graphics = FindDomain(level, 0)) {
            const double khz = graphics->currentKhz;
            // Zero means no graphics clock seen yet. Example: levels at 300000, 1500000 and
            // 1800000 kHz give idle 300000 and loaded 1800000.
            idleGraphicsKhz_ = idleGraphicsKhz_ == 0 ? khz : std::min(idleGraphicsKhz_, khz);
            loadedGraphicsKhz_ = std::max(loadedGraphicsKhz_, khz);
        }
        if (const auto* memory = FindDomain(level, 4)) {
            memoryKhz_ = std::max<double>(memoryKhz_, memory->currentKhz);
        }
    }
    Set(Reading::TemperatureC, thermal_.ambientC + 5.0);
    Set(Reading::LoadPercent, std::clamp(thermal_.loadBasePercent, 0.0, 100.0));
    Set(Reading::GraphicsKhz, idleGraphicsKhz_);
    Set(Reading::MemoryKhz, memoryKhz_);
    Set(Reading::PowerW, thermal_.idlePowerW);
    Set(Reading::FanLevelPercent, thermal_.minFanLevelPercent);
    Set(Reading::FanRpm, thermal_.maxFanRpm * thermal_.minFanLevelPercent / 100.0);
}

void LiveModel::StartFromWallClock(double wallClockSeconds, double historySeconds) {
    // fmod by a whole number of load periods keeps the phase the wall clock implies. Example:
    // period 60 s, wall 1000123 s, history 30 s: fmod gives 40123, start at 40093, and Advance(30)
    // ends at 40123.
    elapsedS_ = std::fmod(wallClockSeconds, thermal_.loadPeriodS * 1000.0) - historySeconds;
    Advance(historySeconds);
}

void LiveModel::Advance(double seconds) {
    // A zero or negative duration does nothing. Example: 1.2 s runs steps of 0.5, 0.5 and 0.2.
    while (seconds > 0) {
        const double step = std::min(seconds, kMaxStepS);
        Step(step);
        seconds -= step;
    }
}

double LiveModel::Value(Reading reading) const {
    return Current(reading);
}

void LiveModel::Pin(Reading reading, double value) {
    pinned_[Index(reading)] = value;
}

void LiveModel::Release(Reading reading) {
    pinned_[Index(reading)].reset();
}

double LiveModel::Current(Reading reading) const {
    const auto& pinned = pinned_[Index(reading)];
    // Set still writes values_ while pinned, so after Release the reading resumes from the model's
    // latest value.
    return pinned ? *pinned : values_[Index(reading)];
}

void LiveModel::Set(Reading reading, double value) {
    values_[Index(reading)] = value;
}

double LiveModel::RatedPowerW() const {
    return power_.ratedPowerW.value_or(thermal_.maxPowerW);
}

void LiveModel::SetPowerPolicy(std::size_t index, const PowerPolicyState& state) {
    if (index < powerPolicies_.size()) {
        powerPolicies_[index] = state;
    }
}

void LiveModel::SetThermalPolicy(std::size_t index, const ThermalPolicyState& state) {
    if (index < thermalPolicies_.size()) {
        thermalPolicies_[index] = state;
    }
}

double LiveModel::KelvinPerWatt() const {
    const double fan = Current(Reading::FanLevelPercent) / 100.0;
    return thermal_.kelvinPerWattAtNoFan +
           (thermal_.kelvinPerWattAtFullFan - thermal_.kelvinPerWattAtNoFan) * fan;
}

double LiveModel::UncappedPowerW() const {
    // Clock share is clamped to 0..1.5. Example: idle 20 W, max 200 W, load 50 %, clock at the
    // loaded clock gives 20 + 180 * 0.5 = 110 W before the extra share.
    const double clockShare =
        loadedGraphicsKhz_ > 0 ? Current(Reading::GraphicsKhz) / loadedGraphicsKhz_ : 1.0;
    const double activity =
        Current(Reading::LoadPercent) / 100.0 * std::clamp(clockShare, 0.0, 1.5);
    return (thermal_.idlePowerW + (thermal_.maxPowerW - thermal_.idlePowerW) * activity) *
           (1.0 + ExtraPowerShare());
}

double LiveModel::ExtraPowerShare() const {
    const double percent = clockState_.overVoltagePercent / 100.0;
    // Negative offsets add nothing. Example: 50 % over-voltage alone gives 0.04 * 0.5 = 0.02; a
    // voltage lock adds 0.03.
    const double offset = std::max(clockState_.overVoltageDeltaUv, 0) / kFullOverVoltageUv;
    const bool locked = std::any_of(
        clockState_.locks.begin(), clockState_.locks.end(), [](const ClockLockState& lock) {
            return lock.lockId == kLockVoltage && lock.lockType == kLockTypeVoltageUv;
        });
    return kFullOverVoltagePowerShare * std::min(percent + offset, 1.0) +
           (locked ? kVoltageLockPowerShare : 0.0);
}

// The lowest power limit, and the power at which the card would settle at its lowest temperature
// limit with the fan as it runs now: a card gives up power rather than pass its temperature
// target. It never goes below its idle power.
double LiveModel::PowerCapW() const {
    double capW = kNoCap;
    if (power_.powerSupported) {
        for (const auto& policy : powerPolicies_) {
            // Example: a limit of 90000 on a 250 W rating caps at 225 W. With no policies at all
            // the cap stays infinite.
            capW = std::min(capW, RatedPowerW() * policy.limitPercentX1000 / kPercentX1000);
        }
    }
    const double kelvinPerWatt = KelvinPerWatt();
    for (const auto& policy : thermalPolicies_) {
        if (kelvinPerWatt > 0) {
            // Example: a limit of 21248 is 83 °C; with 25 °C ambient and 0.2 K/W the cap is (83 -
            // 25) / 0.2 = 290 W.
            const double limitC = policy.limit / kCelsiusUnit;
            capW = std::min(capW, (limitC - thermal_.ambientC) / kelvinPerWatt);
        }
    }
    return std::max(capW, thermal_.idlePowerW);
}

// The graphics clock at which the present load draws the capped power, never below idle.
double LiveModel::ClockCeilingKhz(double capW) const {
    const double loadShare = Current(Reading::LoadPercent) / 100.0;
    const double swingW = (thermal_.maxPowerW - thermal_.idlePowerW) * loadShare;
    if (capW == kNoCap || swingW <= 0 || loadedGraphicsKhz_ <= 0) {
        return kNoCap;
    }
    // Example: cap 150 W, idle 30, max 230, load 80 %: swing 160 W, share 0.75 of the loaded
    // clock. The share is not clamped to 1.
    const double clockShare = (capW - thermal_.idlePowerW) / swingW;
    return std::max(loadedGraphicsKhz_ * clockShare, idleGraphicsKhz_);
}

double LiveModel::TargetFanLevel() const {
    if (manualFanLevel_) {
        return std::clamp(*manualFanLevel_, 0.0, 100.0);
    }
    // Example: minimum 30 % at 62.5 °C gives fraction 0.5 and a target of 65 %.
    const double fraction = std::clamp(
        (Current(Reading::TemperatureC) - kAutoFanStartC) / (kAutoFanFullC - kAutoFanStartC), 0.0,
        1.0);
    const double minimum = thermal_.minFanLevelPercent;
    return minimum + (100.0 - minimum) * fraction;
}

// An applied graphics offset moves the clock the card runs at, loaded or idle.
double LiveModel::TargetGraphicsKhz() const {
    const double base = Current(Reading::LoadPercent) >= kLoadedThresholdPercent
                            ? loadedGraphicsKhz_
                            : idleGraphicsKhz_;
    // With no described graphics clock the base stays 0 and no offset applies.
    return base > 0 ? std::max(base + clockState_.graphicsDeltaKhz, 0.0) : base;
}

void LiveModel::Step(double seconds) {
    elapsedS_ += seconds;
    const double phase = 2.0 * std::numbers::pi * elapsedS_ / thermal_.loadPeriodS;
    // Two incommensurate waves, so the load does not look like a metronome.
    const double wave = 0.7 * std::sin(phase) + 0.3 * std::sin(2.7 * phase + 1.0);
    // The weights sum to 1, so load stays within base ± swing before the clamp.
    Set(Reading::LoadPercent,
        std::clamp(thermal_.loadBasePercent + thermal_.loadSwingPercent * wave, 0.0, 100.0));

    // Load is set first so cap, ceiling and power use this step's load; temperature comes last to
    // see this step's power and fan.
    const double capW = PowerCapW();
    const double targetKhz = std::min(TargetGraphicsKhz(), ClockCeilingKhz(capW));
    Set(Reading::GraphicsKhz,
        Approach(Current(Reading::GraphicsKhz), targetKhz, seconds, kClockTimeConstantS));
    Set(Reading::PowerW, std::min(UncappedPowerW(), capW));
    if (memoryKhz_ > 0) {
        // Memory jumps straight to its offset value, with no easing.
        Set(Reading::MemoryKhz, std::max(memoryKhz_ + clockState_.memoryDeltaKhz, 0.0));
    }

    Set(Reading::FanLevelPercent,
        Approach(Current(Reading::FanLevelPercent), TargetFanLevel(), seconds, kFanTimeConstantS));
    Set(Reading::FanRpm, thermal_.maxFanRpm * Current(Reading::FanLevelPercent) / 100.0);

    const double kelvinPerWatt = KelvinPerWatt();
    const double steadyC = thermal_.ambientC + Current(Reading::PowerW) * kelvinPerWatt;
    Set(Reading::TemperatureC,
        Approach(Current(Reading::TemperatureC), steadyC, seconds, thermal_.timeConstantS));
}

}  // namespace orvexa::vdriver
