// Waiting, behind an interface so that logic with waits runs in tests without real time passing.
#pragma once

#include <chrono>

namespace orvexa::platform {

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

// The real one: blocks the calling thread.
Sleeper& SystemSleeper();

}  // namespace orvexa::platform
