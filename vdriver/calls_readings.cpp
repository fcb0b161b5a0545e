// Driver functions for all clock frequencies, utilisation, voltage rails and domains, current
// performance state.
#include "vdriver/calls.h"

namespace orvexa::vdriver {

void AddReadingAnswers(Answers& /*answers*/) {}

}  // namespace orvexa::vdriver
