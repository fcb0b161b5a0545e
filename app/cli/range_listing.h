// What `orvexactl ranges` tells about every GPU: the ranges and current values the main window's
// controls would get (clock offsets in MHz, over-voltage in mV and percent, the voltage lock in
// mV, the older cards' GPU voltage in mV, the power target in % and the temperature
// target in °C with their defaults). A value whose reading failed is null ("n/a" in the text).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "gpu/clock_control.h"
#include "gpu/gpu_table.h"
#include "gpu/power_thermal.h"

namespace orvexa::cli {

// One GPU's ranges; the index and name are the caller's.
nlohmann::json DescribeRanges(const ClockControlRanges& clocks, const TargetControlRanges& targets);

// Reads every GPU of the table once; the operations' diagnostic lines go to their sink.
nlohmann::json ListRanges(GpuTable& table);

std::string FormatRangeList(const nlohmann::json& gpus);

}  // namespace orvexa::cli
