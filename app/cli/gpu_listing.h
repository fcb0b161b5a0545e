// What `orvexactl list` tells about every GPU of the table, as JSON and as text.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "gpu/devices/detectors.h"
#include "gpu/gpu_table.h"

namespace orvexa::cli {

nlohmann::json DescribeGpus(GpuTable& table);
std::string FormatGpuList(const nlohmann::json& gpus);

std::string FanControlKindName(FanControlKind kind);

// "2D" for level 1, "3D low power" for 3, "3D performance" for 2.
std::string PerformanceLevelName(int level);

// What sits in `slot` when the detector row that found it speaks `device`.
std::string OnCardDeviceName(OnCardDevice device, std::size_t slot);

}  // namespace orvexa::cli
