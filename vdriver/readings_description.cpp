#include "vdriver/readings_description.h"

namespace orvexa::vdriver {

void ReadReadingsDescription(FieldReader& /*reader*/, const json& /*gpu*/,
                             const std::string& /*path*/, ReadingsDescription& /*out*/) {}

}  // namespace orvexa::vdriver
