// Driver functions for the fan-cooler control of the newer fan interface.
#include "vdriver/calls.h"

namespace orvexa::vdriver {

void AddFanCoolerAnswers(Answers& /*answers*/) {}

}  // namespace orvexa::vdriver
