/*
 * Tests for reading the kernel's lock list in the text form of /proc/locks. LockHolderPid finds
 * the process holding a FLOCK lock on one file, named by device major, minor and inode, and
 * LockHolderPidByInode matches by inode alone. The sample table covers the entries the parser must
 * skip: waiters, record locks, open-file-description locks, leases, pid 0, a damaged pid and a
 * line cut short. Each parameterised case names one file and the pid expected, or none.
 */
#include "platform/linux/proc_locks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace orvexa::platform {
namespace {

// As the kernel prints it: the device's major and minor in hexadecimal, the inode in decimal;
// "->" marks a process waiting for the lock above it.
constexpr std::string_view kProcLocks =
    "1: POSIX  ADVISORY  WRITE 881 00:19:1178 0 EOF\n"
    "2: FLOCK  ADVISORY  WRITE 1201 00:1a:524 0 EOF\n"
    "2: -> FLOCK  ADVISORY  WRITE 1300 00:1a:524 0 EOF\n"
    "3: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF\n"
    "4: OFDLCK ADVISORY  READ  -1 00:1a:600 0 EOF\n"
    "5: LEASE  ACTIVE    READ  2000 00:1a:700 0 EOF\n"
    "6: FLOCK  ADVISORY  WRITE 0 00:1a:800 0 EOF\n"
    "7: -> FLOCK  ADVISORY  WRITE 88 00:1a:900 0 EOF\n"
    "8: FLOCK  ADVISORY  WRITE 12x 00:1a:1000 0 EOF\n"
    "9: FLOCK  ADVISORY  WRITE 99 00:1a:1100\n"
    "10: FLOCK  ADVISORY  READ 3131 fd:02:77 0 EOF";  // last line without a line end

// file is {major, minor, inode}, with the device numbers written in hexadecimal to match the
// table's text.
struct HolderCase {
    const char* what;
    LockedFileId file;
    std::optional<pid_t> holder;
};

class LockHolder : public ::testing::TestWithParam<HolderCase> {};

// what is streamed into the failure message so a failing case names itself.
TEST_P(LockHolder, IsTheFlockHolderOfExactlyThatFile) {
    EXPECT_EQ(LockHolderPid(kProcLocks, GetParam().file), GetParam().holder) << GetParam().what;
}

// The last two cases show that a match needs both device numbers and the inode; the first shows
// the "->" waiter is passed over for the holder.
INSTANTIATE_TEST_SUITE_P(
    ProcLocks, LockHolder,
    ::testing::Values(
        HolderCase{"the holder, not the process waiting behind it", {0x00, 0x1a, 524}, 1201},
        HolderCase{"a block device", {0x08, 0x01, 1234567}, 4242},
        HolderCase{"hexadecimal device numbers, shared lock", {0xfd, 0x02, 77}, 3131},
        HolderCase{"a record lock is not ours", {0x00, 0x19, 1178}, std::nullopt},
        HolderCase{"an open-file-description lock has no pid", {0x00, 0x1a, 600}, std::nullopt},
        HolderCase{"a lease", {0x00, 0x1a, 700}, std::nullopt},
        HolderCase{"pid 0: a holder in another pid namespace", {0x00, 0x1a, 800}, std::nullopt},
        HolderCase{"only a waiter listed", {0x00, 0x1a, 900}, std::nullopt},
        HolderCase{"a damaged pid", {0x00, 0x1a, 1000}, std::nullopt},
        HolderCase{"a line cut short", {0x00, 0x1a, 1100}, std::nullopt},
        HolderCase{"the same inode on another device", {0x00, 0x1b, 524}, std::nullopt},
        HolderCase{"no lock at all", {0x00, 0x1a, 525}, std::nullopt}));

// Inode 524 gives the FLOCK holder 1201 whatever device is listed, not the waiter 1300 behind it,
// and a POSIX record lock still counts for nothing.
TEST(ProcLocks, ByInodeAloneFindsTheHolderWhereStatNamesAnotherDevice) {
    EXPECT_EQ(LockHolderPidByInode(kProcLocks, 524), 1201);
    EXPECT_EQ(LockHolderPidByInode(kProcLocks, 1178), std::nullopt);  // record lock
}

// Empty text and text of blank lines give no holder rather than failing.
TEST(ProcLocks, NothingInAnEmptyList) {
    EXPECT_EQ(LockHolderPid("", {0x00, 0x1a, 524}), std::nullopt);
    EXPECT_EQ(LockHolderPid("\n\n", {0x00, 0x1a, 524}), std::nullopt);
}

}  // namespace
}  // namespace orvexa::platform
