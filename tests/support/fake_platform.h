// Test doubles for the platform interfaces: a recording sleeper, a lock on an injected clock,
// and a process runner that writes the BIOS dump itself.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process_runner.h"
#include "platform/sleeper.h"
#include "platform/timed_lock.h"

namespace orvexa::test {

class RecordingSleeper final : public platform::Sleeper {
  public:
    void SleepFor(std::chrono::milliseconds duration) override {
        const std::lock_guard lock(mutex_);
        sleeps_.push_back(duration);
    }
    std::vector<std::chrono::milliseconds> Sleeps() const {
        const std::lock_guard lock(mutex_);
        return sleeps_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> sleeps_;
};

// Time that passes only when something waits on it.
class FakeClock {
  public:
    void Advance(std::chrono::milliseconds by) { now_.fetch_add(by.count()); }
    std::chrono::milliseconds Now() const { return std::chrono::milliseconds(now_.load()); }

  private:
    std::atomic<std::int64_t> now_{0};
};

// A lock that, when taken, spends the whole time-out on the fake clock and gives up at once.
class FakeClockLock final : public platform::TimedLock {
  public:
    explicit FakeClockLock(FakeClock& clock) : clock_(clock) {}
    [[nodiscard]] bool TryLockFor(std::chrono::milliseconds timeout) override {
        bool expected = false;
        if (held_.compare_exchange_strong(expected, true)) {
            return true;
        }
        clock_.Advance(timeout);
        return false;
    }
    void Unlock() override { held_.store(false); }

  private:
    FakeClock& clock_;
    std::atomic<bool> held_{false};
};

// Stands in for the BIOS dump tool: writes the given image to the path it is given, else as
// "PMOut" in the working folder.
class FakeBiosDumpRunner final : public platform::ProcessRunner {
  public:
    explicit FakeBiosDumpRunner(std::vector<std::uint8_t> image) : image_(std::move(image)) {}
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder) override {
        started.push_back(program);
        startedWith.push_back(arguments);
        const std::filesystem::path output = arguments.empty()
                                                 ? std::filesystem::path(workingFolder) / "PMOut"
                                                 : std::filesystem::path(arguments[0]);
        std::ofstream out(output, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image_.data()),
                  static_cast<std::streamsize>(image_.size()));
        return true;
    }
    std::vector<std::string> started;
    std::vector<std::vector<std::string>> startedWith;

  private:
    std::vector<std::uint8_t> image_;
};

}  // namespace orvexa::test
