// The living state of one virtual GPU: load, clocks, power, fan and temperature move with time.
// Heat comes from load and clocks, the fan carries it away; readings a test pins stay put.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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

class LiveModel {
  public:
    explicit LiveModel(const GpuDescription& gpu);

    // Moves the state on by `seconds` of (virtual or real) time.
    void Advance(double seconds);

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

  private:
    void Step(double seconds);
    [[nodiscard]] double Current(Reading reading) const;
    void Set(Reading reading, double value);
    [[nodiscard]] double TargetFanLevel() const;
    [[nodiscard]] double TargetGraphicsKhz() const;

    ThermalDescription thermal_;
    double idleGraphicsKhz_ = 0;
    double loadedGraphicsKhz_ = 0;
    double memoryKhz_ = 0;
    double elapsedS_ = 0;
    std::array<double, static_cast<std::size_t>(Reading::Count)> values_{};
    std::array<std::optional<double>, static_cast<std::size_t>(Reading::Count)> pinned_{};
    std::optional<double> manualFanLevel_;
};

}  // namespace orvexa::vdriver
