// One round of the periodic refresh: the first pass (clock check of the shown GPU, utilisation,
// power, temperature, fans, board voltage) and the second pass (current clocks, voltage sources)
// for every GPU, in that order, into the readouts the round keeps from one tick to the next.
//
// The round runs on the reader thread (monitor/refresh_reader.h) from a snapshot of what the
// window decided at the tick; it never touches the window. What it cannot do itself it hands
// back: the shown GPU's clock labels, whether each thermal read succeeded (the alarm runs on the
// interface thread from that), and a request to re-enumerate the GPUs after a stale handle,
// which only the interface thread may act on (GpuTable::Reenumerate() wants every other thread
// idle).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gpu/devices/voltage_controllers.h"
#include "gpu/gpu_table.h"
#include "monitor/gpu_readout.h"

namespace orvexa {

// COLORREF values (0x00BBGGRR) of the shown GPU's clock labels.
inline constexpr std::uint32_t kClockLabelOutOfRange = 0x0000F5;
inline constexpr std::uint32_t kClockLabelInRange = 0xF5F5F5;

// One clock label of the shown GPU: "%d" MHz, or empty when the clock check failed.
struct ClockLabel {
    std::string text;
    std::uint32_t colour = kClockLabelInRange;
};
enum class ClockLabelDomain { Graphics = 0, Shader = 1, Memory = 2 };

// What the card's on-board controller answers to the fan query.
struct ControllerFans {
    std::int32_t fanPercent = 0;
    std::int32_t fanRpm = 0;
    std::int32_t fan2Percent = 0;
    std::int32_t fan2Rpm = 0;
};

// What the window decided at the tick; the hooks run on the reader thread, so they capture by
// value whatever window state they need (the fan rules their settings, overrides and linking).
struct RefreshSnapshot {
    GpuIndex selectedGpu = 0;
    // The slot-13 device's range per GPU, as the tuning values know it: its VID step is 12.5 mV
    // in the standard range (64..104) and 10 mV in the alternative one (80..130).
    std::array<ControllerAt10::AuxiliaryRange, kMaxGpus> auxiliaryRange{};
    // After each successful fan reading of a GPU, in pass order: the automatic fan rules. A rule
    // that applies a level sets the readout's fanTick to 0 here.
    std::function<void(GpuIndex, GpuReadout&)> afterFanReading;
    // Last of all, after the second pass: the in-game overlay flags.
    std::function<void(const GpuReadouts&, std::uint8_t gpuCount)> afterRound;
};

struct RefreshServices {
    GpuTable* table = nullptr;
    // Milliseconds since some fixed point, wrapping as a 32-bit tick count does.
    std::function<std::uint32_t()> tickCount;
    // The on-board controller's fan query; unset, or no answer: the card has no such controller.
    std::function<std::optional<ControllerFans>(GpuIndex)> controllerFans;
};

// What one round hands to the interface thread.
struct RefreshResult {
    GpuReadouts readouts{};
    std::uint8_t gpuCount = 0;
    // Per GPU: the thermal read succeeded, so the alarm may look at the temperature.
    std::array<bool, kMaxGpus> temperatureRead{};
    // The shown GPU's graphics, shader and memory clock labels (by ClockLabelDomain).
    std::array<ClockLabel, 3> clockLabels{};
    // A reading met a stale GPU handle (-101 or -10): re-enumerate once nothing else runs.
    bool reenumerate = false;
};

// The rail-A/B power of cards with devices in slots 0 and 3, averaged over ten samples. One
// accumulator serves every GPU of the program: the samples of all such cards share the window.
class RailPowerAccumulator {
  public:
    static constexpr int kWindow = 10;
    // What the accumulator holds before its first window.
    static constexpr double kFirstWindowStart = 0.006925208;

    [[nodiscard]] bool Full() const { return samples_ >= kWindow; }
    void Add(double railAVolts, double railBVolts);
    // The window's power in watts; the accumulator starts a new window at 0.
    [[nodiscard]] double TakeWindowPower();

  private:
    double sum_ = kFirstWindowStart;
    int samples_ = 0;
};

class RefreshRound {
  public:
    explicit RefreshRound(RefreshServices services);

    // Both passes for every GPU of the table; the readouts carry over from the previous round
    // (a failed fan read of a GPU not shown keeps its last level, a stale clock keeps voltage).
    [[nodiscard]] RefreshResult Run(const RefreshSnapshot& snapshot);

  private:
    struct Pass;
    void FirstPass(Pass& pass, GpuIndex gpu);
    void SecondPass(Pass& pass, GpuIndex gpu);
    void CheckClocks(Pass& pass, GpuIndex gpu);
    void ReadLoad(GpuIndex gpu);
    void ReadPower(GpuIndex gpu);
    void ReadRailPower(GpuIndex gpu);
    void ReadCurrentSensePower(GpuIndex gpu);
    void ReadTemperature(Pass& pass, GpuIndex gpu);
    void ReadFans(Pass& pass, GpuIndex gpu);
    [[nodiscard]] bool ReadFansFromDriver(Pass& pass, GpuIndex gpu);
    void ReadBoardVoltageOf(GpuIndex gpu);
    void ReadClocks(Pass& pass, GpuIndex gpu);
    void ReadVoltageSources(Pass& pass, GpuIndex gpu);

    RefreshServices services_;
    GpuTable& table_;
    GpuReadouts readouts_{};
    RailPowerAccumulator railPower_;
};

}  // namespace orvexa
