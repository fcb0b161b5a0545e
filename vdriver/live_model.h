// The living state of one virtual GPU: load, clocks, power, fan and temperature move with time.
// Heat comes from load and clocks, the fan carries it away; readings a test pins stay put.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vdriver/machine.h"

namespace orvexa::vdriver {

enum class Reading : std::uint8_t {
    TemperatureC,
    LoadPercent,
    GraphicsKhz,
    MemoryKhz,
    PowerW,
    FanLevelPercent,
    FanRpm,
    Count
};

std::optional<Reading> ReadingByName(std::string_view name);

// What a power policy holds now: its limit in thousandths of a percent of the rated power and the
// flag word last written to it.
struct PowerPolicyState {
    std::uint32_t limitPercentX1000 = 0;
    std::uint32_t flags = 0;
};

// What a thermal policy holds now: its limit in 1/256 °C and its flag word (bit 0: the
// temperature-priority flag).
struct ThermalPolicyState {
    std::int32_t limit = 0;
    std::uint32_t flags = 0;
};

// A clock or voltage lock as the driver holds it: its type (0 released) and value.
struct ClockLockState {
    std::uint32_t lockId = 0;
    std::uint32_t lockType = 0;
    std::uint32_t value = 0;
};

// What the clock, voltage and curve writes have set; every value starts at the description's.
struct ClockState {
    std::int32_t graphicsDeltaKhz = 0;  // the P0 clock and voltage deltas
    std::int32_t memoryDeltaKhz = 0;
    std::int32_t baseVoltageDeltaUv = 0;
    std::int32_t overVoltageDeltaUv = 0;
    std::uint32_t overVoltagePercent = 0;
    std::vector<ClockLockState> locks;           // graphics max/min, memory max/min, voltage
    std::vector<std::int32_t> curveOffsetsKhz;   // one per curve point
    std::vector<std::uint32_t> levelVoltagesMv;  // the voltage table, one per described level
    bool voltageTableWritePrepared = false;      // the next table write is expected
};

class LiveModel {
  public:
    explicit LiveModel(const GpuDescription& gpu);

    // Moves the state on by `seconds` of (virtual or real) time.
    void Advance(double seconds);
    // Starts the load's wave where the wall clock puts it and lets the card live through the
    // last `historySeconds`, so every program start finds a card in the middle of its day.
    void StartFromWallClock(double wallClockSeconds, double historySeconds);

    [[nodiscard]] double Value(Reading reading) const;
    // A pinned reading keeps its value until released; the rest of the model still follows it.
    void Pin(Reading reading, double value);
    void Release(Reading reading);

    // Manual fan level (percent), or automatic when empty: the driver's own temperature curve.
    // The card has one fan: the driver's cooler interface and the on-card fan controllers all
    // set this same level.
    void SetManualFanLevel(std::optional<double> percent) { manualFanLevel_ = percent; }
    [[nodiscard]] std::optional<double> ManualFanLevel() const { return manualFanLevel_; }

    [[nodiscard]] const ThermalDescription& Thermal() const { return thermal_; }

    // The power and thermal policies, in the description's order, starting at their defaults.
    // The card keeps its power under the lowest power limit and aims its temperature at the
    // lowest temperature limit, giving up graphics clock to do so. Callers check the values.
    [[nodiscard]] const PowerDescription& Power() const { return power_; }
    [[nodiscard]] double RatedPowerW() const;
    [[nodiscard]] const std::vector<PowerPolicyState>& PowerPolicies() const {
        return powerPolicies_;
    }
    void SetPowerPolicy(std::size_t index, const PowerPolicyState& state);
    [[nodiscard]] const std::vector<ThermalPolicyState>& ThermalPolicies() const {
        return thermalPolicies_;
    }
    void SetThermalPolicy(std::size_t index, const ThermalPolicyState& state);

    // The clock and voltage controls: what the driver offers and what has been written. An
    // applied graphics or memory offset moves the clocks; over-voltage and a voltage lock draw
    // a little more power.
    [[nodiscard]] const ClockCapabilities& Clocks() const { return clocks_; }
    [[nodiscard]] ClockState& ClockControls() { return clockState_; }
    [[nodiscard]] const ClockState& ClockControls() const { return clockState_; }

  private:
    void Step(double seconds);
    [[nodiscard]] double ExtraPowerShare() const;
    [[nodiscard]] double Current(Reading reading) const;
    void Set(Reading reading, double value);
    [[nodiscard]] double TargetFanLevel() const;
    [[nodiscard]] double TargetGraphicsKhz() const;
    [[nodiscard]] double KelvinPerWatt() const;
    [[nodiscard]] double UncappedPowerW() const;
    [[nodiscard]] double PowerCapW() const;
    [[nodiscard]] double ClockCeilingKhz(double capW) const;

    ThermalDescription thermal_;
    PowerDescription power_;
    std::vector<PowerPolicyState> powerPolicies_;
    std::vector<ThermalPolicyState> thermalPolicies_;
    double idleGraphicsKhz_ = 0;
    double loadedGraphicsKhz_ = 0;
    double memoryKhz_ = 0;
    double elapsedS_ = 0;
    std::array<double, static_cast<std::size_t>(Reading::Count)> values_{};
    std::array<std::optional<double>, static_cast<std::size_t>(Reading::Count)> pinned_{};
    std::optional<double> manualFanLevel_;
    ClockCapabilities clocks_;
    ClockState clockState_;
};

}  // namespace orvexa::vdriver
