// One instance of the window program per machine. The first start claims a lock that the system
// frees when its holder ends, however it ends; a later start learns whether the holder runs as
// the same user (then it asks that instance to show itself and ends) or as another user (then it
// says so and ends).
#pragma once

#include <filesystem>
#include <memory>

namespace orvexa::platform {

enum class InstanceClaim {
    First,            // this process holds the lock now
    HeldBySameUser,   // another process of this user holds it
    HeldByOtherUser,  // a process this user cannot see, or of another user, holds it
    Unavailable,      // the lock could not be taken or examined (folder missing, not a file)
};

class InstanceLock {
  public:
    virtual ~InstanceLock() = default;
    // Never blocks. Claiming again while holding the lock gives First again.
    [[nodiscard]] virtual InstanceClaim Claim() = 0;
    // Idempotent; the destructor releases too.
    virtual void Release() = 0;
};

// The lock on `lockFile`, shared by every user of the machine: the file is created readable and
// writable for everyone, and its folder must be a machine-wide one. When the folder is missing or
// not writable, Claim() gives Unavailable: a per-user folder would let a second user start a second
// instance, so there is no fallback here; the caller decides what a start without the lock does.
[[nodiscard]] std::unique_ptr<InstanceLock> MakeInstanceLock(const std::filesystem::path& lockFile);

// "orvexa-app.lock" in ORVEXA_LOCK_DIR when that is set, else in /run/lock.
[[nodiscard]] std::filesystem::path DefaultInstanceLockFile();

}  // namespace orvexa::platform
