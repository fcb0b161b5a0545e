/*
 * Tests for TerminationSignals, which turns SIGTERM, SIGINT and SIGHUP into its Requested Qt
 * signal carrying the signal number, delivered by the event loop after the handler returns.
 * Install takes over the dispositions, and destroying the object puts back those found at install
 * time. Only one object at a time can hold them, and the holder can call Install again.
 */
#include "platform/termination_signals.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace orvexa::platform {
namespace {

// Generous: QSignalSpy::wait returns as soon as the signal comes.
constexpr int kEventLoopLimitMs = 10000;

// A null new action makes sigaction only report the current disposition without changing it.
sighandler_t CurrentHandler(int number) {
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler;
}

class TerminationSignalsTest : public ::testing::Test {
  protected:
    int argc_ = 0;
    // argc_ is declared first, so it is initialised before QCoreApplication, which keeps a
    // reference to it.
    QCoreApplication application_{argc_, nullptr};
};

TEST_F(TerminationSignalsTest, EachSignalArrivesThroughTheEventLoopWithItsNumber) {
    TerminationSignals termination;
    ASSERT_TRUE(termination.Install());
    QSignalSpy requested(&termination, &TerminationSignals::Requested);

    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        requested.clear();
        ASSERT_EQ(::raise(number), 0);
        EXPECT_EQ(requested.count(), 0);  // the handler itself does nothing but write a byte
        ASSERT_TRUE(requested.wait(kEventLoopLimitMs)) << number;
        ASSERT_EQ(requested.count(), 1);
        EXPECT_EQ(requested.front().front().toInt(), number);
    }
}

// SIGHUP is set to ignored first, so restoring a disposition other than the default is checked. It
// is set back to default at the end so later tests start from the default.
TEST_F(TerminationSignalsTest, TheDispositionsFoundAtInstallComeBackWithTheObject) {
    ::signal(SIGHUP, SIG_IGN);
    {
        TerminationSignals termination;
        ASSERT_TRUE(termination.Install());
        EXPECT_NE(CurrentHandler(SIGTERM), SIG_DFL);
        EXPECT_NE(CurrentHandler(SIGHUP), SIG_IGN);
    }
    EXPECT_EQ(CurrentHandler(SIGTERM), SIG_DFL);
    EXPECT_EQ(CurrentHandler(SIGINT), SIG_DFL);
    EXPECT_EQ(CurrentHandler(SIGHUP), SIG_IGN);
    ::signal(SIGHUP, SIG_DFL);
}

TEST_F(TerminationSignalsTest, OneObjectAtATimeHasTheSignals) {
    auto first = std::make_unique<TerminationSignals>();
    ASSERT_TRUE(first->Install());
    EXPECT_TRUE(first->Install());  // installed already

    TerminationSignals second;
    // While first holds the signals a second Install fails; after first is destroyed it succeeds.
    EXPECT_FALSE(second.Install());
    first.reset();
    ASSERT_TRUE(second.Install());

    QSignalSpy requested(&second, &TerminationSignals::Requested);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(requested.wait(kEventLoopLimitMs));
    EXPECT_EQ(requested.front().front().toInt(), SIGTERM);
}

}  // namespace
}  // namespace orvexa::platform
