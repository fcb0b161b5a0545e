// The live readout of one GPU, refreshed every 1100 ms by the reader thread (monitor/refresh.h)
// and read by the value areas, the gauges, the fan rules, the alarm, the overlay, the monitor
// window and the card pages. Every value field is signed 32-bit; -1 means the reading failed or
// the card has no such value.
#pragma once

#include <array>
#include <cstdint>

#include "gpu/gpu_record.h"

namespace orvexa {

struct GpuReadout {
    std::int32_t gpuClock = 0;     // MHz, current graphics clock
    std::int32_t shaderClock = 0;  // MHz, current processor clock
    std::int32_t memClock = 0;     // MHz, current memory clock
    std::int32_t temperature = 0;  // °C, the GPU-target sensor
    std::int32_t fanPercent = 0;   // fan 1 level
    std::int32_t fanRpm = 0;       // fan 1 tachometer
    std::int32_t fan2Percent = 0;  // fan 2: on-board controller cards only
    std::int32_t fan2Rpm = 0;
    std::int32_t voltage = 0;        // mV, core voltage; the second pass has the last word
    std::int32_t power = 0;          // W, board power estimate
    std::uint8_t powerMeasured = 0;  // the card measures its rails (devices in slots 0 and 3)
    std::uint8_t powerValid = 0;     // an averaged power above 1 W was obtained
    std::int32_t fanTick = 0;        // ms tick count of the last fan read (legacy-A cards)
    std::int32_t perfLevel = 0;      // 1 "2D", 2 "3D PERF", 3 "3D Low", 0 unknown
    std::int32_t gpuLoad = 0;        // %, graphics domain; a reading of 0 is kept as 1
};

// One readout per GPU index; the entries past the table's count stay as they were.
using GpuReadouts = std::array<GpuReadout, kMaxGpus>;

}  // namespace orvexa
