#include "vdriver/clocks_description.h"

namespace orvexa::vdriver {

void ReadClocksDescription(FieldReader& /*reader*/, const json& /*gpu*/,
                           const std::string& /*path*/, ClocksDescription& /*out*/) {}

}  // namespace orvexa::vdriver
