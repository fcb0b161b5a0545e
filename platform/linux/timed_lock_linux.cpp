#include <condition_variable>
#include <mutex>

#include "platform/timed_lock.h"

namespace orvexa::platform {
namespace {

// A flag under a mutex and a condition variable rather than std::timed_mutex: the timed mutex's
// clock-based lock call is invisible to the thread sanitizer, which then reports every unlock.
class ConditionLock final : public TimedLock {
  public:
    [[nodiscard]] bool TryLockFor(std::chrono::milliseconds timeout) override {
        std::unique_lock guard(mutex_);
        if (!released_.wait_for(guard, timeout, [this] { return !held_; })) {
            return false;
        }
        held_ = true;
        return true;
    }

    void Unlock() override {
        {
            const std::lock_guard guard(mutex_);
            held_ = false;
        }
        released_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

}  // namespace

std::unique_ptr<TimedLock> MakeTimedLock() {
    return std::make_unique<ConditionLock>();
}

}  // namespace orvexa::platform
