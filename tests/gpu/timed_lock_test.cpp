/*
 * Checks that a timed lock turns away a zero-timeout take from another thread while it is held,
 * and grants one after the holder unlocks.
 */
#include "platform/timed_lock.h"

#include <gtest/gtest.h>

#include <future>

namespace orvexa::platform {
namespace {

TEST(TimedLock, SecondTakerGivesUpWhileHeldAndSucceedsOnceReleased) {
    auto lock = MakeTimedLock();
    ASSERT_TRUE(lock->TryLockFor(std::chrono::milliseconds(0)));
    // std::launch::async puts the attempt on a separate thread, not the holder's.
    auto other = std::async(std::launch::async,
                            [&] { return lock->TryLockFor(std::chrono::milliseconds(0)); });
    EXPECT_FALSE(other.get());
    lock->Unlock();
    auto after = std::async(std::launch::async, [&] {
        const bool taken = lock->TryLockFor(std::chrono::milliseconds(0));
        if (taken) {
            lock->Unlock();
        }
        return taken;
    });
    EXPECT_TRUE(after.get());
}

}  // namespace
}  // namespace orvexa::platform
