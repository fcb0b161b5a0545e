// The power-off request against a fake systemd-logind on a private D-Bus daemon started for this
// test: $DBUS_SYSTEM_BUS_ADDRESS points the program's "system bus" at it. Every test first proves
// that the bus it would talk to is that private one, so no test can ever reach the machine's real
// logind; a private bus that cannot be started fails the tests rather than skipping them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_shutdown.h"

namespace orvexa::platform {

// Records what the program asks of logind's manager and refuses on request, as polkit would.
class FakeLogindManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

  public:
    // One recorded D-Bus call. enable is only set for SetWallMessage and microseconds only for
    // ScheduleShutdown.
    struct Call {
        QString method;
        QString text;  // the wall message, or the shutdown type
        bool enable = false;
        qulonglong microseconds = 0;
    };

    // Returns a copy taken under the mutex, because the slots run on the fake's thread while the
    // test reads from the main thread.
    std::vector<Call> Calls() const {
        const QMutexLocker lock(&mutex_);
        return calls_;
    }

    // Set from the test thread and read by the slots on the fake's thread, hence atomic.
    std::atomic<bool> refuseWallMessage{false};
    std::atomic<bool> refuseShutdown{false};

  public slots:
    // Exported as a D-Bus method through ExportAllSlots. The call is recorded even when it is then
    // refused, so tests can count attempts.
    void SetWallMessage(const QString& message, bool enable) {
        Record({QStringLiteral("SetWallMessage"), message, enable, 0});
        if (refuseWallMessage) {
            Refuse();
        }
    }
    // microseconds is the absolute time asked for, which the tests compare against
    // kNowMicroseconds plus a delay.
    void ScheduleShutdown(const QString& type, qulonglong microseconds) {
        Record({QStringLiteral("ScheduleShutdown"), type, false, microseconds});
        if (refuseShutdown) {
            Refuse();
        }
    }

  private:
    void Record(Call call) {
        const QMutexLocker lock(&mutex_);
        calls_.push_back(std::move(call));
    }
    // sendErrorReply, available because the slot is serving an incoming D-Bus call, replaces the
    // normal reply with this error. The tests look for its name in the result's detail.
    void Refuse() {
        sendErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
            QStringLiteral("Interactive authentication required."));
    }

    // mutable so the const Calls() can lock it.
    mutable QMutex mutex_;
    std::vector<Call> calls_;
};

namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// One private bus for the whole test program, started before anything asks for the system bus.
class PrivateBus {
  public:
    // A function-local static, so the daemon starts on the first call and lives until the program
    // ends.
    static PrivateBus& Instance() {
        static PrivateBus bus;
        return bus;
    }
    [[nodiscard]] const QString& Address() const { return address_; }
    [[nodiscard]] const QString& Error() const { return error_; }
    // Kills the daemon and waits up to five seconds. The object remains, and Address then names a
    // bus that no longer answers.
    void Stop() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

  private:
    // Runs dbus-daemon with its session configuration, in the foreground, printing its address as
    // the first line of output. Any failure leaves address_ empty and a reason in error_, which
    // SetUp turns into a failed assertion.
    PrivateBus() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            error_ = QStringLiteral("dbus-daemon is not installed (tools/deps.sh installs it)");
            return;
        }
        daemon_.setProgram(program);
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address")});
        daemon_.start();
        if (!daemon_.waitForStarted(10000)) {
            error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
            return;
        }
        // Waits up to ten seconds at a time until a whole line is buffered. If output stops, the
        // loop ends and readLine gives an empty address, which is reported below.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        // Only a non-empty address is exported as DBUS_SYSTEM_BUS_ADDRESS, so
        // QDBusConnection::systemBus() in this process resolves to the private daemon.
        if (address_.isEmpty()) {
            error_ = QStringLiteral("dbus-daemon gave no address: ") +
                     QString::fromUtf8(daemon_.readAllStandardError());
            return;
        }
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8().constData(), 1);
    }

    // The daemon is a child of this process, owned by this QProcess.
    QProcess daemon_;
    QString address_;
    QString error_;
};

// Asks the bus daemon itself for its id; two connections that get the same id are on the same bus.
// It gives an empty string when the reply has no arguments.
QString BusId(const QDBusConnection& connection) {
    const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

// A fixed value for the injected clock. kNowMicroseconds is the same instant in microseconds since
// the epoch, the unit ScheduleShutdown receives.
const system_clock::time_point kNow{seconds(1'797'000'000)};
constexpr qulonglong kNowMicroseconds = 1'797'000'000ULL * 1'000'000ULL;

class LogindShutdown : public ::testing::Test {
  protected:
    // QtDBus needs a QCoreApplication. argc and argv are static because QCoreApplication keeps
    // referring to them, and the application is static so it outlives every test. Starting the bus
    // here puts the environment variable in place before any test asks for the system bus.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "orvexa_logind_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            static QCoreApplication application(argc, argv);
        }
        static_cast<void>(PrivateBus::Instance());
    }
    static void TearDownTestSuite() { PrivateBus::Instance().Stop(); }

    void SetUp() override {
        const PrivateBus& bus = PrivateBus::Instance();
        ASSERT_TRUE(bus.Error().isEmpty()) << bus.Error().toStdString();
        ASSERT_EQ(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address().toUtf8());

        // Each test gets a new connection name: Qt keeps named connections until
        // disconnectFromBus, so reusing a name would hand back the earlier connection.
        serviceName_ = QStringLiteral("fake-logind-%1").arg(++serviceCount_);
        service_ = QDBusConnection::connectToBus(bus.Address(), serviceName_);
        ASSERT_TRUE(service_.isConnected()) << service_.lastError().message().toStdString();
        // The "system bus" the program would use must be this private daemon, and no other.
        const QString privateId = BusId(service_);
        ASSERT_FALSE(privateId.isEmpty());
        ASSERT_EQ(BusId(QDBusConnection::systemBus()), privateId)
            << "the system bus is not the private test bus; stopping before anything is asked";

        // The fake lives on its own thread, so incoming calls are served by that thread's event
        // loop whatever the main thread is doing.
        fake_ = std::make_unique<FakeLogindManager>();
        fake_->moveToThread(&thread_);
        thread_.start();
        // registerObject exports the slots at logind's object path and registerService takes
        // logind's well-known name, so calls addressed to logind reach the fake.
        ASSERT_TRUE(service_.registerObject(QStringLiteral("/org/freedesktop/login1"), fake_.get(),
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service_.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    // The name and object are dropped before disconnecting. thread_ must have finished before it
    // is destroyed, and as the last member it is destroyed first.
    void TearDown() override {
        if (service_.isConnected()) {
            service_.unregisterService(QStringLiteral("org.freedesktop.login1"));
            service_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        }
        QDBusConnection::disconnectFromBus(serviceName_);
        thread_.quit();
        thread_.wait();
    }

    // Drops only the well-known name and keeps the connection, so calls to logind find no owner.
    void StopService() { service_.unregisterService(QStringLiteral("org.freedesktop.login1")); }

    // The shutdown reads its time from now_, so a test moves the clock by changing now_ between
    // requests.
    std::unique_ptr<SystemShutdown> MakeShutdown() {
        return MakeLogindShutdown([this] { return now_; });
    }

    system_clock::time_point now_ = kNow;
    std::unique_ptr<FakeLogindManager> fake_;

  private:
    static inline int serviceCount_ = 0;
    QString serviceName_;
    // Holds no connection until SetUp assigns one.
    QDBusConnection service_{QString()};
    QThread thread_;
};

// The power-off time is kNow plus 10 000 000 µs. The wall message arrives unchanged, trailing
// newline included.
TEST_F(LogindShutdown, SetsTheWallMessageThenSchedulesThePowerOffTenSecondsAhead) {
    const PowerOffResult result =
        MakeShutdown()->RequestPowerOff(u"GPU 1 temperature is too high!!!\n");
    EXPECT_EQ(result.outcome, PowerOffOutcome::Scheduled);
    EXPECT_EQ(result.detail, "");

    const std::vector<FakeLogindManager::Call> calls = fake_->Calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].method, "SetWallMessage");
    EXPECT_EQ(calls[0].text, "GPU 1 temperature is too high!!!\n");
    EXPECT_TRUE(calls[0].enable);
    EXPECT_EQ(calls[1].method, "ScheduleShutdown");
    EXPECT_EQ(calls[1].text, "poweroff");
    EXPECT_EQ(calls[1].microseconds, kNowMicroseconds + 10'000'000ULL);
}

// The refused request still leaves its two calls recorded. The second request, one second later,
// makes four, scheduled at 1 s + 10 s past kNow, so a failure does not block the next attempt.
TEST_F(LogindShutdown, ARefusedPowerOffIsAFailureAndTheNextRequestAsksAgain) {
    const auto shutdown = MakeShutdown();
    fake_->refuseShutdown = true;
    const PowerOffResult refused = shutdown->RequestPowerOff(u"hot");
    EXPECT_EQ(refused.outcome, PowerOffOutcome::Failed);
    EXPECT_FALSE(refused.Requested());
    EXPECT_NE(refused.detail.find("InteractiveAuthorizationRequired"), std::string::npos)
        << refused.detail;

    fake_->refuseShutdown = false;
    now_ += seconds(1);
    EXPECT_EQ(shutdown->RequestPowerOff(u"hot").outcome, PowerOffOutcome::Scheduled);
    const std::vector<FakeLogindManager::Call> calls = fake_->Calls();
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[3].microseconds, kNowMicroseconds + 11'000'000ULL);
}

// The warning is a courtesy; the machine must still power off without it.
TEST_F(LogindShutdown, ARefusedWallMessageStillPowersOff) {
    // Both calls are still made, and the detail mentions the wall message to report the partial
    // failure.
    fake_->refuseWallMessage = true;
    const PowerOffResult result = MakeShutdown()->RequestPowerOff(u"hot");
    EXPECT_EQ(result.outcome, PowerOffOutcome::Scheduled);
    EXPECT_NE(result.detail.find("wall message"), std::string::npos) << result.detail;
    EXPECT_EQ(fake_->Calls().size(), 2U);
}

// logind replaces a scheduled shutdown with the newest one: asked again on every tick, the
// power-off would move ten seconds ahead each time and never come.
TEST_F(LogindShutdown, APowerOffCountingDownIsNotMoved) {
    const auto shutdown = MakeShutdown();
    EXPECT_EQ(shutdown->RequestPowerOff(u"hot").outcome, PowerOffOutcome::Scheduled);
    // Nine seconds in, the first power-off (due at kNow + 10 s) is still ahead, so no call is
    // made.
    now_ += seconds(9);
    EXPECT_EQ(shutdown->RequestPowerOff(u"hot").outcome, PowerOffOutcome::AlreadyScheduled);
    EXPECT_EQ(fake_->Calls().size(), 2U);

    // Past its time the power-off did not happen (cancelled by an administrator): ask again.
    now_ += seconds(1);
    // At exactly ten seconds the old time counts as passed, and the new one is set for kNow + 10 s
    // + 10 s = kNow + 20 s.
    EXPECT_EQ(shutdown->RequestPowerOff(u"hot").outcome, PowerOffOutcome::Scheduled);
    const std::vector<FakeLogindManager::Call> calls = fake_->Calls();
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[3].microseconds, kNowMicroseconds + 20'000'000ULL);
}

// From 200 UTF-16 characters, the wall message keeps the first 120.
TEST_F(LogindShutdown, TheWarningIsCutTo120Characters) {
    const std::u16string longText(200, u'x');
    EXPECT_EQ(MakeShutdown()->RequestPowerOff(longText).outcome, PowerOffOutcome::Scheduled);
    const std::vector<FakeLogindManager::Call> calls = fake_->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].text, QString(120, QLatin1Char('x')));
}

// With logind's name unowned the request fails, and the detail must say something about why.
TEST_F(LogindShutdown, NoLogindOnTheBusIsAFailure) {
    StopService();
    const PowerOffResult result = MakeShutdown()->RequestPowerOff(u"hot");
    EXPECT_EQ(result.outcome, PowerOffOutcome::Failed);
    EXPECT_FALSE(result.detail.empty());
}

}  // namespace
}  // namespace orvexa::platform

#include "system_shutdown_logind_test.moc"
