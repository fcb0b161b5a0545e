// Driver functions for power topology and policies, thermal policies.
#include "vdriver/calls.h"

namespace orvexa::vdriver {

void AddPowerAnswers(Answers& /*answers*/) {}

}  // namespace orvexa::vdriver
