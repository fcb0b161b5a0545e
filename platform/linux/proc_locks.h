// Who holds a lock on a file, as the kernel lists it in /proc/locks. Kept apart from the lock
// itself so that the reading is tested over fixed texts, including holders of other users that a
// test cannot create.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvexa::platform {

// A file as the kernel names it: the device of its file system and its inode.
struct LockedFileId {
    std::uint32_t deviceMajor = 0;
    std::uint32_t deviceMinor = 0;
    std::uint64_t inode = 0;
};

// The process that holds a whole-file (flock) lock on `file`, read from the text of /proc/locks.
// Waiters ("->" lines), record locks and leases are not holders. A pid of 0 or below is a holder
// the reader cannot see (another pid namespace) and counts as no pid.
[[nodiscard]] std::optional<pid_t> LockHolderPid(std::string_view procLocks,
                                                 const LockedFileId& file);

// The same, matched by the inode alone: on some file systems (btrfs subvolumes) stat reports
// another device number than the kernel's lock list, so the exact match finds nothing there.
[[nodiscard]] std::optional<pid_t> LockHolderPidByInode(std::string_view procLocks,
                                                        std::uint64_t inode);

}  // namespace orvexa::platform
