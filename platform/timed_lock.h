// A lock whose wait has a time limit, behind an interface so that tests can show a time-out
// without waiting for real.
#pragma once

#include <chrono>
#include <memory>

namespace orvexa::platform {

class TimedLock {
  public:
    virtual ~TimedLock() = default;
    // True when the lock was taken within `timeout`.
    [[nodiscard]] virtual bool TryLockFor(std::chrono::milliseconds timeout) = 0;
    virtual void Unlock() = 0;
};

// The real one, over a timed mutex.
std::unique_ptr<TimedLock> MakeTimedLock();

}  // namespace orvexa::platform
