/*
 * Asks logind over the system bus to power the machine off once the warning delay has passed. It
 * first sets the wall message, whose failure only goes into the result's detail, and then
 * schedules the power-off. The time of the last accepted schedule is kept, so a repeat request
 * before that time returns AlreadyScheduled without touching the bus.
 */
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/system_shutdown.h"

namespace orvexa::platform {
namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
// logind answers at once; a bus that does not answer within this time counts as a refusal, and
// the interface thread, which asks, is not held longer.
constexpr int kReplyTimeoutMilliseconds = 3000;

std::string DescribeError(const QDBusMessage& reply) {
    return (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
}

class LogindShutdown final : public SystemShutdown {
  public:
    explicit LogindShutdown(WallClock clock) : clock_(std::move(clock)) {}

    PowerOffResult RequestPowerOff(std::u16string_view message) override {
        const std::chrono::system_clock::time_point now = clock_();
        // With no schedule yet, or once its time has passed, the request goes to logind again.
        if (scheduledFor_ && now < *scheduledFor_) {
            return {PowerOffOutcome::AlreadyScheduled, {}};
        }
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            return {PowerOffOutcome::Failed,
                    "no system bus: " + bus.lastError().message().toStdString()};
        }
        std::string detail;
        // The warning is a courtesy: a refused one must not keep the machine from powering off.
        const QDBusMessage wallReply =
            bus.call(WallMessageCall(message), QDBus::Block, kReplyTimeoutMilliseconds);
        if (wallReply.type() != QDBusMessage::ReplyMessage) {
            detail = "wall message not set: " + DescribeError(wallReply);
        }
        // The time is derived from the same clock reading as the check above. Only a ReplyMessage
        // counts as acceptance; an error reply or a timeout returns Failed with the bus error
        // text.
        const std::chrono::system_clock::time_point when = now + kPowerOffWarning;
        const QDBusMessage scheduleReply =
            bus.call(ScheduleCall(when), QDBus::Block, kReplyTimeoutMilliseconds);
        if (scheduleReply.type() != QDBusMessage::ReplyMessage) {
            return {PowerOffOutcome::Failed, "power-off refused: " + DescribeError(scheduleReply)};
        }
        // Recorded only after logind accepted, so a refused attempt can be tried again at once.
        scheduledFor_ = when;
        return {PowerOffOutcome::Scheduled, detail};
    }

  private:
    static QDBusMessage WallMessageCall(std::u16string_view message) {
        // The message is cut to at most kPowerOffMessageMaxLength UTF-16 code units before it is
        // converted.
        const std::size_t length = std::min(message.size(), kPowerOffMessageMaxLength);
        QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath,
                                                           kLogindManager, "SetWallMessage");
        // The trailing true is SetWallMessage's enable flag, which turns the message on.
        call << QString::fromUtf16(message.data(), static_cast<qsizetype>(length)) << true;
        return call;
    }

    // logind takes the time as microseconds since the epoch on the real-time clock.
    static QDBusMessage ScheduleCall(std::chrono::system_clock::time_point when) {
        const auto microseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
        QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath,
                                                           kLogindManager, "ScheduleShutdown");
        call << QStringLiteral("poweroff")
             << QVariant::fromValue(static_cast<qulonglong>(std::max<qint64>(microseconds, 0)));
        return call;
    }

    WallClock clock_;
    std::optional<std::chrono::system_clock::time_point> scheduledFor_;
};

}  // namespace

std::unique_ptr<SystemShutdown> MakeLogindShutdown(WallClock clock) {
    // An empty clock falls back to the system clock, so RequestPowerOff can always call clock_.
    if (!clock) {
        clock = [] { return std::chrono::system_clock::now(); };
    }
    return std::make_unique<LogindShutdown>(std::move(clock));
}

}  // namespace orvexa::platform
