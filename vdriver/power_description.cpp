#include "vdriver/power_description.h"

namespace orvexa::vdriver {

void ReadPowerDescription(FieldReader& /*reader*/, const json& /*gpu*/, const std::string& /*path*/,
                          PowerDescription& /*out*/) {}

}  // namespace orvexa::vdriver
