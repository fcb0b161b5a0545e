/*
 * Tests for the single-instance lock made by MakeInstanceLock, whose Claim reports First,
 * HeldBySameUser or Unavailable, and for DefaultInstanceLockFile, which picks the lock's path.
 * Each fixture test works on a lock file in its own temporary folder. A forked child holds the
 * lock in a separate process, which shows that another holder is seen and that the kernel frees
 * the lock when that process exits. Two lock objects in one process also exclude each other, so
 * each open of the file is its own claimant, and Release or destruction lets the next one in.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "scoped_environment.h"
#include "temporary_folder.h"

namespace orvexa::platform {
namespace {

namespace fs = std::filesystem;

// A child process that claims the lock, says so through a pipe and holds it until the parent
// closes its end of a second pipe; it then ends without releasing, as a crash would.
class LockHoldingChild {
  public:
    // If either pipe cannot be made, pid_ stays -1 and Claimed() stays false, so the test's ASSERT
    // fails instead of blocking.
    explicit LockHoldingChild(const fs::path& lockFile) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            return;
        }
        pid_ = ::fork();
        // The child claims through its own lock object and reports 'F' only for First.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const auto lock = MakeInstanceLock(lockFile);
            const char claimed = lock->Claim() == InstanceClaim::First ? 'F' : 'x';
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &claimed, 1);
            char ignored = 0;
            // This read returns once the parent closes its write end. _exit then skips the lock's
            // destructor, so only the process ending frees the lock.
            [[maybe_unused]] const ssize_t got = ::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // The parent keeps only the write end of release; closing it is the child's cue to exit.
        releaseEnd_ = release[1];
        char claimed = 0;
        // This blocks until the child has tried to claim. If fork failed, or the child died before
        // writing (the parent already closed its copy of ready[1], so the read sees end-of-file),
        // claimed_ stays false.
        if (pid_ > 0 && ::read(ready[0], &claimed, 1) == 1) {
            claimed_ = claimed == 'F';
        }
        ::close(ready[0]);
    }
    // Destruction ends and reaps the child, so the child never outlives the object.
    ~LockHoldingChild() { End(); }
    LockHoldingChild(const LockHoldingChild&) = delete;
    LockHoldingChild& operator=(const LockHoldingChild&) = delete;

    [[nodiscard]] bool Claimed() const { return claimed_; }
    // End can be called more than once because both fields go back to -1. It closes before it
    // waits: waiting first would wait on a child that is blocked until that close.
    void End() {
        if (releaseEnd_ >= 0) {
            ::close(releaseEnd_);
            releaseEnd_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int releaseEnd_ = -1;
    bool claimed_ = false;
};

class InstanceLockTest : public ::testing::Test {
  protected:
    // Every lock path is built under this folder, so the test stops early if the folder was not
    // made.
    void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }
    [[nodiscard]] fs::path LockFile() const { return folder_.Path() / "orvexa-app.lock"; }

    test::TemporaryFolder folder_;
};

TEST_F(InstanceLockTest, FirstClaimCreatesAnEmptyFileEveryUserCanOpen) {
    // With umask 022 a file created with mode 0666 would get 0644, so the 0666 check below
    // requires the permissions to come out the same whatever the umask. The mask is restored
    // before any assertion can return.
    const mode_t oldMask = ::umask(022);
    const auto lock = MakeInstanceLock(LockFile());
    const InstanceClaim claim = lock->Claim();
    ::umask(oldMask);
    ASSERT_EQ(claim, InstanceClaim::First);

    struct stat info {};
    ASSERT_EQ(::stat(LockFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0666U);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(lock->Claim(), InstanceClaim::First);  // holding it already
}

TEST_F(InstanceLockTest, AnExistingFileIsUsedAsItIsAndNothingIsWrittenIntoIt) {
    std::ofstream(LockFile()) << "left by an earlier start";
    const auto lock = MakeInstanceLock(LockFile());
    ASSERT_EQ(lock->Claim(), InstanceClaim::First);
    lock->Release();
    // Claim and Release must neither truncate nor write, so the line written beforehand has to
    // read back unchanged.
    std::ifstream file(LockFile());
    std::string content;
    std::getline(file, content);
    EXPECT_EQ(content, "left by an earlier start");
}

TEST_F(InstanceLockTest, AnotherProcessOfThisUserHoldsItUntilItEnds) {
    // The child holds the lock until End, so the claim below meets a live holder in another
    // process.
    LockHoldingChild child(LockFile());
    ASSERT_TRUE(child.Claimed());

    const auto lock = MakeInstanceLock(LockFile());
    EXPECT_EQ(lock->Claim(), InstanceClaim::HeldBySameUser);
    child.End();  // ends without releasing: the kernel frees the lock
    EXPECT_EQ(lock->Claim(), InstanceClaim::First);
}

TEST_F(InstanceLockTest, ReleaseLetsTheNextClaimantInAndCanBeRepeated) {
    const auto first = MakeInstanceLock(LockFile());
    const auto second = MakeInstanceLock(LockFile());
    ASSERT_EQ(first->Claim(), InstanceClaim::First);
    // Another open of the file is another claimant, even in this process.
    EXPECT_EQ(second->Claim(), InstanceClaim::HeldBySameUser);
    first->Release();
    // Releasing a lock that is already released must do nothing harmful.
    first->Release();
    EXPECT_EQ(second->Claim(), InstanceClaim::First);
    // Once second holds the lock, first is the outsider.
    EXPECT_EQ(first->Claim(), InstanceClaim::HeldBySameUser);
}

// Destroying the object gives up the lock without an explicit Release.
TEST_F(InstanceLockTest, TheLockGoesWithTheObject) {
    const auto second = MakeInstanceLock(LockFile());
    {
        const auto first = MakeInstanceLock(LockFile());
        ASSERT_EQ(first->Claim(), InstanceClaim::First);
        EXPECT_EQ(second->Claim(), InstanceClaim::HeldBySameUser);
    }
    EXPECT_EQ(second->Claim(), InstanceClaim::First);
}

// In each place the final path entry is not a regular file, or its folder is missing. Claim must
// report Unavailable for all of them, without creating the link's target or the missing folder.
TEST_F(InstanceLockTest, SomethingOtherThanAFileInItsPlaceIsUnavailable) {
    const fs::path target = folder_.Path() / "target";
    std::ofstream(target) << "";
    struct Place {
        const char* what;
        fs::path lockFile;
    };
    const Place links{"a link to a file", folder_.Path() / "link.lock"};
    fs::create_symlink(target, links.lockFile);
    const Place dangling{"a link to nothing", folder_.Path() / "dangling.lock"};
    fs::create_symlink(folder_.Path() / "nothing", dangling.lockFile);
    const Place folder{"a folder", folder_.Path() / "folder.lock"};
    fs::create_directory(folder.lockFile);
    const Place fifo{"a FIFO", folder_.Path() / "fifo.lock"};
    ASSERT_EQ(::mkfifo(fifo.lockFile.c_str(), 0666), 0);
    const Place missingFolder{"a folder that does not exist",
                              folder_.Path() / "missing" / "orvexa-app.lock"};

    for (const Place& place : {links, dangling, folder, fifo, missingFolder}) {
        EXPECT_EQ(MakeInstanceLock(place.lockFile)->Claim(), InstanceClaim::Unavailable)
            << place.what;
    }
    EXPECT_FALSE(fs::exists(folder_.Path() / "nothing"));  // the dangling link made no file
}

// ORVEXA_LOCK_DIR names the folder when it has a value. Both the null value and the empty one must
// fall back to /run/lock.
TEST(DefaultInstanceLockFile, IsInTheMachineWideLockFolderUnlessTheEnvironmentNamesAnother) {
    {
        const test::ScopedEnvironment folder("ORVEXA_LOCK_DIR", "/tmp/orvexa-locks");
        EXPECT_EQ(DefaultInstanceLockFile(), fs::path("/tmp/orvexa-locks/orvexa-app.lock"));
    }
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const test::ScopedEnvironment folder("ORVEXA_LOCK_DIR", unset);
        EXPECT_EQ(DefaultInstanceLockFile(), fs::path("/run/lock/orvexa-app.lock"));
    }
}

}  // namespace
}  // namespace orvexa::platform
