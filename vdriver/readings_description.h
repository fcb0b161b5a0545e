// The part of a GPU's description about its voltages, utilisation, clock frequencies and
// performance state.
#pragma once

#include <string>

#include "vdriver/field_reader.h"

namespace orvexa::vdriver {

struct ReadingsDescription {};

// Reads the GPU's optional fields of this part; a bad one fails the reader with its path.
void ReadReadingsDescription(FieldReader& reader, const json& gpu, const std::string& path,
                             ReadingsDescription& out);

}  // namespace orvexa::vdriver
