// The reader thread of the periodic refresh. The interface thread asks for a round at every
// tick with a snapshot of what the window decided; the round's readings run here, so a slow card
// (an I2C lock held by a lighting thread, a fan read of 0.14 ms on twenty GPUs) never freezes the
// window. The finished round reaches the interface thread through the poster (PosterToThreadOf
// of app/queued_call.h in the program), which delivers it there.
//
// A tick that comes while the previous round still runs is skipped, not queued: the window then
// keeps showing the last readouts, which are at most one round old.
//
// Re-enumeration (GpuTable::Reenumerate()) rewrites the GPU handles, so it may run only while no
// round and no apply runs. The interface thread asks RunWhileIdle() to do it; that refuses while a
// round runs and keeps new rounds out while the work runs. The apply thread is the caller's to
// check (TuningApply::Running() of tuning/tuning.h) before it asks: the reader does not know it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "monitor/refresh.h"

namespace orvexa {

class RefreshReader {
  public:
    // Hands a call to the interface thread; it runs there later, in the order posted.
    using Poster = std::function<void(std::function<void()>)>;
    // Runs on the interface thread with each finished round.
    using Delivery = std::function<void(const RefreshResult&)>;

    // `round` is used only on the reader thread from now on, and must outlive the reader.
    RefreshReader(RefreshRound& round, Poster poster, Delivery deliver);
    // Stops and joins the thread.
    ~RefreshReader();
    RefreshReader(const RefreshReader&) = delete;
    RefreshReader& operator=(const RefreshReader&) = delete;

    enum class Request { Started, SkippedWhileRunning, Stopped };
    // From the interface thread, at every tick.
    Request RequestRound(RefreshSnapshot snapshot);

    // No round runs or waits to run.
    [[nodiscard]] bool Idle() const { return !busy_.load(); }
    // Runs `work` on the calling thread when no round runs, and keeps rounds out meanwhile (a
    // tick then is skipped); false, without running it, while a round runs or after Stop().
    bool RunWhileIdle(const std::function<void()>& work);

    // Ends the thread after the round it is running, and waits for it. Rounds asked for later are
    // refused; a round finished meanwhile is still posted. Idempotent.
    void Stop();

  private:
    void Loop();

    RefreshRound& round_;
    Poster poster_;
    Delivery deliver_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<RefreshSnapshot> pending_;  // guarded by mutex_
    std::atomic<bool> busy_{false};           // a round is asked for or running
    std::atomic<bool> stop_{false};
    std::mutex joinMutex_;
    std::thread thread_;
};

}  // namespace orvexa
