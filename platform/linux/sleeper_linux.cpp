/*
 * Puts the calling thread to sleep for the given duration, handing out one shared sleeper that
 * lasts the whole program.
 */
#include <thread>

#include "platform/sleeper.h"

namespace orvexa::platform {
namespace {

class ThreadSleeper final : public Sleeper {
  public:
    void SleepFor(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

}  // namespace

Sleeper& SystemSleeper() {
    static ThreadSleeper sleeper;
    return sleeper;
}

}  // namespace orvexa::platform
