// The part of a GPU's description about its clock offsets, voltages, performance states 2.0,
// locks, over-voltage and voltage/frequency curve.
#pragma once

#include <string>

#include "vdriver/field_reader.h"

namespace orvexa::vdriver {

struct ClocksDescription {};

// Reads the GPU's optional fields of this part; a bad one fails the reader with its path.
void ReadClocksDescription(FieldReader& reader, const json& gpu, const std::string& path,
                           ClocksDescription& out);

}  // namespace orvexa::vdriver
