// What `orvexactl sensors` tells about every GPU: each reading in the program's units (clocks in
// MHz, temperature in °C, fan in % and rpm, voltages in mV, power target, board power and load in
// %), null ("n/a" in the text) where the card has no such sensor or the reading failed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "gpu/gpu_table.h"
#include "gpu/sensors.h"

namespace orvexa::cli {

// One GPU's round of readings; the index and name are the caller's.
nlohmann::json DescribeSensorRound(const SensorRound& round);

struct SensorListing {
    nlohmann::json gpus = nlohmann::json::array();
    // A current-clock reading saw a stale GPU handle: the table must be enumerated anew.
    bool staleHandles = false;
};

// Reads every GPU of the table once.
SensorListing ListSensors(GpuTable& table);

std::string FormatSensorList(const nlohmann::json& gpus);

}  // namespace orvexa::cli
