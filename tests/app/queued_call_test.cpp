/*
 * Checks QueuedOnThreadOf. Calls made on any thread run later on the receiver's thread, once per
 * call, when that thread's event loop turns, and nothing runs after the receiver has been
 * destroyed.
 */
#include "app/queued_call.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>

namespace orvexa {
namespace {

TEST(QueuedCall, WorkerReportRunsLaterOnTheReceiversThread) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    QObject receiver;
    QThread* ranOn = nullptr;
    int runs = 0;
    const auto report = QueuedOnThreadOf(&receiver, [&] {
        ranOn = QThread::currentThread();
        ++runs;
    });

    // The worker calls twice and then ends. Neither call runs on it, because both only queue work
    // for the receiver's thread.
    std::thread worker([&] {
        report();
        report();
    });
    worker.join();
    EXPECT_EQ(runs, 0);  // nothing runs on the worker, nothing before the loop turns

    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ranOn, QThread::currentThread());
}

TEST(QueuedCall, NothingHappensOnceTheReceiverIsGone) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    int runs = 0;
    std::function<void()> report;
    {
        QObject receiver;
        // The receiver is destroyed at the end of this block, before report is called.
        report = QueuedOnThreadOf(&receiver, [&] { ++runs; });
    }
    // The call after destruction queues nothing that runs, even once the loop turns.
    report();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace orvexa
