// The handler only writes the signal's number as one byte into a pipe (write is async-signal-safe;
// nothing else is done inside the handler); the read end is watched by the event loop, which turns
// each byte into the Qt signal on the interface thread.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>

#include "platform/termination_signals.h"

namespace orvexa::platform {
namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; -1 while no object has the signals installed.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads it");

void OnTerminationSignal(int number) {
    const int savedErrno = errno;
    const int pipe = handlerPipe.load(std::memory_order_relaxed);
    if (pipe >= 0) {
        // A full pipe drops the byte: requests waiting there already say the same thing.
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(pipe, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

struct TerminationSignals::Installation {
    int readEnd = -1;
    int writeEnd = -1;
    std::array<struct sigaction, kSignals.size()> previous{};
    std::size_t handled = 0;  // how many of kSignals have our handler
    std::unique_ptr<QSocketNotifier> notifier;

    ~Installation() {
        for (std::size_t i = 0; i < handled; ++i) {
            ::sigaction(kSignals[i], &previous[i], nullptr);
        }
        if (writeEnd >= 0) {
            int expected = writeEnd;
            handlerPipe.compare_exchange_strong(expected, -1);
        }
        notifier.reset();
        for (const int end : {readEnd, writeEnd}) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
};

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() = default;

bool TerminationSignals::Install() {
    if (installation_) {
        return true;
    }
    auto installation = std::make_unique<Installation>();
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    installation->readEnd = ends[0];
    installation->writeEnd = ends[1];
    int expected = -1;
    if (!handlerPipe.compare_exchange_strong(expected, installation->writeEnd)) {
        installation->writeEnd = -1;  // not ours in handlerPipe: the destructor must not clear it
        ::close(ends[1]);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        if (::sigaction(number, &action, &installation->previous[installation->handled]) != 0) {
            return false;  // the installation's destructor puts back what was set
        }
        ++installation->handled;
    }
    installation->notifier =
        std::make_unique<QSocketNotifier>(installation->readEnd, QSocketNotifier::Read);
    connect(installation->notifier.get(), &QSocketNotifier::activated, this,
            &TerminationSignals::Drain);
    installation_ = std::move(installation);
    return true;
}

void TerminationSignals::Drain() {
    unsigned char numbers[64];
    for (;;) {
        const ssize_t got = ::read(installation_->readEnd, numbers, sizeof numbers);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            emit Requested(numbers[i]);
        }
    }
}

}  // namespace orvexa::platform
