#include <mutex>

#include "platform/timed_lock.h"

namespace orvexa::platform {
namespace {

class TimedMutexLock final : public TimedLock {
  public:
    [[nodiscard]] bool TryLockFor(std::chrono::milliseconds timeout) override {
        return mutex_.try_lock_for(timeout);
    }
    void Unlock() override { mutex_.unlock(); }

  private:
    std::timed_mutex mutex_;
};

}  // namespace

std::unique_ptr<TimedLock> MakeTimedLock() {
    return std::make_unique<TimedMutexLock>();
}

}  // namespace orvexa::platform
