// The part of a GPU's description about its power limits and policies, thermal policies and the
// temperature-priority flag.
#pragma once

#include <string>

#include "vdriver/field_reader.h"

namespace orvexa::vdriver {

struct PowerDescription {};

// Reads the GPU's optional fields of this part; a bad one fails the reader with its path.
void ReadPowerDescription(FieldReader& reader, const json& gpu, const std::string& path,
                          PowerDescription& out);

}  // namespace orvexa::vdriver
