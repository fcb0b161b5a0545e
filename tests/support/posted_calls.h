// What a worker posts to the interface thread, kept until the test runs it there: the test
// stands in for the interface thread's event loop.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace orvexa::test {

class PostedCalls {
  public:
    // From any thread.
    void Post(std::function<void()> call) {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    [[nodiscard]] std::size_t Count() const {
        const std::lock_guard lock(mutex_);
        return calls_.size();
    }
    // On the test's own thread, in the order posted; a call may post again.
    void RunAll() {
        std::vector<std::function<void()>> calls;
        {
            const std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls) {
            call();
        }
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> calls_;
};

}  // namespace orvexa::test
