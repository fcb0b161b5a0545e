/*
 * Runs refresh rounds on one worker thread started in the constructor. RequestRound stores a
 * snapshot in pending_ and wakes Loop, which takes it, runs the round outside the lock, clears
 * busy_ and posts the result for deliver_. RequestRound and RunWhileIdle both test and set busy_
 * under mutex_, so a round and idle work never overlap. Stop sets stop_ under the lock, wakes the
 * thread and joins it.
 */
#include "monitor/refresh_reader.h"

#include <memory>
#include <utility>

namespace orvexa {

RefreshReader::RefreshReader(RefreshRound& round, Poster poster, Delivery deliver)
    : round_(round), poster_(std::move(poster)), deliver_(std::move(deliver)) {
    // The thread starts in the body, so every member Loop reads is already constructed.
    thread_ = std::thread([this] { Loop(); });
}

RefreshReader::~RefreshReader() {
    Stop();
}

RefreshReader::Request RefreshReader::RequestRound(RefreshSnapshot snapshot) {
    {
        const std::lock_guard lock(mutex_);
        if (stop_.load()) {
            return Request::Stopped;
        }
        if (busy_.load()) {
            return Request::SkippedWhileRunning;
        }
        busy_.store(true);
        pending_ = std::move(snapshot);
    }
    wake_.notify_one();
    return Request::Started;
}

bool RefreshReader::RunWhileIdle(const std::function<void()>& work) {
    {
        const std::lock_guard lock(mutex_);
        if (stop_.load() || busy_.load()) {
            return false;
        }
        // A tick meanwhile finds the reader busy and is skipped.
        busy_.store(true);
    }
    work();
    busy_.store(false);
    return true;
}

void RefreshReader::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    wake_.notify_one();
    // joinMutex_ keeps two concurrent Stop calls from joining at once; the later one finds the
    // thread no longer joinable.
    const std::lock_guard join(joinMutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void RefreshReader::Loop() {
    for (;;) {
        RefreshSnapshot snapshot;
        {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wakeups and a notify sent before the thread began
            // waiting.
            wake_.wait(lock, [this] { return stop_.load() || pending_.has_value(); });
            // Stop wins over a pending snapshot: that snapshot is dropped and busy_ stays set.
            if (stop_.load()) {
                return;
            }
            snapshot = std::move(*pending_);
            pending_.reset();
        }
        // The round runs outside the lock, so ticks meanwhile are answered at once with
        // SkippedWhileRunning.
        auto result = std::make_shared<const RefreshResult>(round_.Run(snapshot));
        // The round is done with the GPUs: re-enumeration may run while the result travels.
        busy_.store(false);
        // The shared_ptr lets std::function copy the call without copying the result, and the
        // copied deliver_ keeps the posted call independent of this reader.
        poster_([deliver = deliver_, result] { deliver(*result); });
        // Checked only after posting, so a round that finishes while Stop waits is still
        // delivered.
        if (stop_.load()) {
            return;
        }
    }
}

}  // namespace orvexa
