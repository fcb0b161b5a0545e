// Driver functions for performance states 2.0, clock locks, over-voltage percent, the
// voltage/frequency curve and the performance-state voltage table.
#include "vdriver/calls.h"

namespace orvexa::vdriver {

void AddClockAnswers(Answers& /*answers*/) {}

}  // namespace orvexa::vdriver
