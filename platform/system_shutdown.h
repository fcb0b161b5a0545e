// Asking the system to power the machine off with a warning to its users, the last resort of the
// over-temperature alarm. On Linux systemd-logind does it for the active local session when polkit
// allows; the request can be refused, and a refusal is a failure the caller may try again.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvexa::platform {

// The users' time to save their work before the power goes.
inline constexpr std::chrono::seconds kPowerOffWarning{10};
// The warning text is cut to this many UTF-16 code units.
inline constexpr std::size_t kPowerOffMessageMaxLength = 120;

enum class PowerOffOutcome {
    Scheduled,         // the machine powers off after the warning time
    AlreadyScheduled,  // a power-off asked for earlier is still counting down; it is kept as it is
    Failed,            // refused or not reachable; nothing is scheduled
};

struct [[nodiscard]] PowerOffResult {
    PowerOffOutcome outcome = PowerOffOutcome::Failed;
    // Why it failed, or what went wrong on the way to a power-off that is scheduled all the same
    // (a wall message that was refused); empty when everything went as asked.
    std::string detail;

    [[nodiscard]] bool Requested() const { return outcome != PowerOffOutcome::Failed; }
};

class SystemShutdown {
  public:
    virtual ~SystemShutdown() = default;
    // Shows `message` to every logged-in user and powers the machine off kPowerOffWarning later.
    // Blocks for at most a few seconds while the system answers.
    virtual PowerOffResult RequestPowerOff(std::u16string_view message) = 0;
};

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// systemd-logind on the system D-Bus (the bus named by $DBUS_SYSTEM_BUS_ADDRESS when it is set):
// SetWallMessage, then ScheduleShutdown "poweroff" at `clock` + kPowerOffWarning. A power-off it
// scheduled is not moved while it counts down: logind would replace it with a later one, and a
// request on every tick would put the power-off off for ever. Needs a QCoreApplication.
std::unique_ptr<SystemShutdown> MakeLogindShutdown(WallClock clock = {});

}  // namespace orvexa::platform
