// What `orvexactl list` tells about every GPU of the table, as JSON and as text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "gpu/gpu_table.h"

namespace orvexa::cli {

nlohmann::json DescribeGpus(GpuTable& table);
std::string FormatGpuList(const nlohmann::json& gpus);

std::string FanControlKindName(FanControlKind kind);

}  // namespace orvexa::cli
