/*
 * Checks InstanceChannel, a local socket by which a second start asks the running instance to show
 * its window. Listen opens the socket under a name, ShowRequested fires for the one accepted line,
 * and AskToShow sends that line from the other side. Senders run on their own threads, because
 * QSignalSpy::wait runs the main thread's event loop, where the channel does its work. It also
 * checks that a stale socket file is replaced, that a live socket is not taken over, and where
 * DefaultInstanceChannelName puts the socket.
 */
#include "platform/instance_channel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <thread>

#include "scoped_environment.h"

namespace orvexa::platform {
namespace {

// Generous: QSignalSpy::wait returns as soon as the signal comes.
constexpr int kEventLoopLimitMs = 10000;

class InstanceChannelTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    [[nodiscard]] QString Name() const {
        return folder_.filePath(QStringLiteral("orvexa-instance"));
    }

    int argc_ = 0;
    QCoreApplication application_{argc_, nullptr};
    QTemporaryDir folder_;
};

TEST_F(InstanceChannelTest, ASecondStartAsksTheFirstToShowItself) {
    InstanceChannel channel(Name());
    ASSERT_TRUE(channel.Listen());
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);

    bool asked = false;
    // AskToShow blocks, so it runs on another thread while the spy's wait lets the main thread
    // accept the connection.
    std::thread secondStart([&] { asked = InstanceChannel::AskToShow(Name(), kEventLoopLimitMs); });
    const bool arrived = shown.wait(kEventLoopLimitMs);
    secondStart.join();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(shown.count(), 1);
}

// Each sender is dropped by the channel once it has read what was sent (the sender sees the
// connection end), and only the one proper line shows the window.
TEST_F(InstanceChannelTest, AnythingButTheOneLineIsIgnored) {
    InstanceChannel channel(Name());
    ASSERT_TRUE(channel.Listen());
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);

    // Each message is wrong in a different way: another word, extra text, other letter case, an
    // empty line, and a long line with no line end.
    const QList<QByteArray> others{"hide\n", "show now\n", "SHOW\n", "\n", QByteArray(100, 'x')};
    int dropped = 0;
    bool asked = false;
    std::thread sender([&] {
        for (const QByteArray& message : others) {
            QLocalSocket socket;
            socket.connectToServer(Name());
            if (!socket.waitForConnected(kEventLoopLimitMs)) {
                return;
            }
            socket.write(message);
            socket.waitForBytesWritten(kEventLoopLimitMs);
            // A socket counts as dropped if it is already unconnected or disconnects within the
            // limit. All five must be dropped, and only the final AskToShow may fire the signal.
            if (socket.state() == QLocalSocket::UnconnectedState ||
                socket.waitForDisconnected(kEventLoopLimitMs)) {
                ++dropped;
            }
        }
        asked = InstanceChannel::AskToShow(Name(), kEventLoopLimitMs);
    });
    const bool arrived = shown.wait(kEventLoopLimitMs);
    sender.join();
    EXPECT_EQ(dropped, others.size());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(InstanceChannelTest, ASocketLeftByACrashedInstanceIsReplaced) {
    // A socket file nobody listens on, as a killed instance leaves it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stale, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(Name());
    // The path must be shorter than sun_path, so that the zero from the zeroed address still ends
    // it.
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(Name()));

    InstanceChannel channel(Name());
    ASSERT_TRUE(channel.Listen());
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);
    std::thread secondStart([&] { InstanceChannel::AskToShow(Name(), kEventLoopLimitMs); });
    EXPECT_TRUE(shown.wait(kEventLoopLimitMs));
    secondStart.join();
}

TEST_F(InstanceChannelTest, ARunningInstancesChannelIsNotTakenOver) {
    InstanceChannel first(Name());
    ASSERT_TRUE(first.Listen());
    {
        InstanceChannel second(Name());
        // The second channel fails to listen. The later AskToShow reaching the first channel shows
        // that destroying the second left the first channel's socket in place.
        EXPECT_FALSE(second.Listen());
    }  // and leaves the first one's socket where it is

    QSignalSpy shown(&first, &InstanceChannel::ShowRequested);
    std::thread secondStart([&] { InstanceChannel::AskToShow(Name(), kEventLoopLimitMs); });
    EXPECT_TRUE(shown.wait(kEventLoopLimitMs));
    secondStart.join();
}

TEST_F(InstanceChannelTest, AskingWhenNobodyListensFails) {
    EXPECT_FALSE(InstanceChannel::AskToShow(Name(), kEventLoopLimitMs));
}

// ORVEXA_RUNTIME_DIR wins over XDG_RUNTIME_DIR. With neither set, the socket goes in the temporary
// folder, with the real user id in its name.
TEST(DefaultInstanceChannelName, IsInTheUsersRuntimeFolder) {
    {
        const test::ScopedEnvironment orvexa("ORVEXA_RUNTIME_DIR", "/tmp/orvexa-run");
        const test::ScopedEnvironment xdg("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(DefaultInstanceChannelName(), QStringLiteral("/tmp/orvexa-run/orvexa-instance"));
    }
    {
        const test::ScopedEnvironment orvexa("ORVEXA_RUNTIME_DIR", nullptr);
        const test::ScopedEnvironment xdg("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(DefaultInstanceChannelName(), QStringLiteral("/run/user/1000/orvexa-instance"));
    }
    {
        const test::ScopedEnvironment orvexa("ORVEXA_RUNTIME_DIR", nullptr);
        const test::ScopedEnvironment xdg("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(DefaultInstanceChannelName(),
                  QDir::temp().filePath(QStringLiteral("orvexa-instance-%1").arg(::getuid())));
    }
}

}  // namespace
}  // namespace orvexa::platform
