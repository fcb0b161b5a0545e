// The instance lock is an exclusive flock on a file in a machine-wide folder. The kernel drops it
// when the holding process ends, so a crashed instance never blocks the next start, and it names
// the holder in /proc/locks, so the holder writes nothing into the file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/instance_lock.h"
#include "platform/linux/proc_locks.h"

namespace orvexa::platform {
namespace {

constexpr const char* kLockFileName = "orvexa-app.lock";
constexpr const char* kDefaultLockFolder = "/run/lock";
// /proc/locks lists every lock of the machine; far more than any real list, and a bound.
constexpr std::size_t kProcLocksLimit = std::size_t{16} * 1024 * 1024;

// No link is followed (a link planted in the shared folder must not make us create or lock a
// file elsewhere); O_NONBLOCK keeps a FIFO in the file's place from hanging the open; O_CLOEXEC
// keeps programs we start from inheriting the lock and outliving us with it.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] bool Valid() const { return fd_ >= 0; }
    [[nodiscard]] int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

// The lock file, opened read-write when possible. It is created only when missing: in a sticky
// world-writable folder (fs.protected_regular) an O_CREAT open of a file that another user created
// fails even though its mode lets everyone open it. A file another user made without write access
// for us is opened read-only: flock needs no write access, so the lock still works through it.
Descriptor OpenLockFile(const std::filesystem::path& path) {
    // Two rounds: a file created by another start between our two opens is opened as theirs.
    for (int round = 0; round < 2; ++round) {
        Descriptor file(::open(path.c_str(), O_RDWR | kOpenFlags));
        if (file.Valid()) {
            return file;
        }
        if (errno == EACCES) {
            return Descriptor(::open(path.c_str(), O_RDONLY | kOpenFlags));
        }
        if (errno != ENOENT) {
            return {};
        }
        Descriptor created(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666));
        if (created.Valid()) {
            // The umask would keep other users from opening the file read-write. Should this
            // fail, they still open it read-only and the lock works the same.
            if (::fchmod(created.Get(), 0666) != 0) {
                errno = 0;
            }
            return created;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

std::optional<std::string> ReadProcLocks() {
    const Descriptor file(::open("/proc/locks", O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) {
        return std::nullopt;
    }
    std::string text;
    char block[8192];
    while (text.size() < kProcLocksLimit) {
        const ssize_t got = ::read(file.Get(), block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(block, static_cast<std::size_t>(got));
    }
    return std::nullopt;
}

std::optional<pid_t> FindHolder(const struct stat& info) {
    const std::optional<std::string> locks = ReadProcLocks();
    if (!locks) {
        return std::nullopt;
    }
    LockedFileId file;
    file.deviceMajor = major(info.st_dev);
    file.deviceMinor = minor(info.st_dev);
    file.inode = info.st_ino;
    if (const auto pid = LockHolderPid(*locks, file)) {
        return pid;
    }
    return LockHolderPidByInode(*locks, info.st_ino);
}

// The owner of /proc/<pid> is the process's effective user. A user always sees their own
// processes there, so a holder that cannot be looked at (proc mounted with hidepid, another pid
// namespace) belongs to someone else as far as this user can tell.
InstanceClaim ClassifyHolder(pid_t holder) {
    if (holder == ::getpid()) {
        return InstanceClaim::HeldBySameUser;
    }
    struct stat process {};
    const std::string folder = "/proc/" + std::to_string(holder);
    if (::stat(folder.c_str(), &process) != 0) {
        return InstanceClaim::HeldByOtherUser;
    }
    return process.st_uid == ::geteuid() ? InstanceClaim::HeldBySameUser
                                         : InstanceClaim::HeldByOtherUser;
}

class FlockInstanceLock final : public InstanceLock {
  public:
    explicit FlockInstanceLock(std::filesystem::path lockFile) : lockFile_(std::move(lockFile)) {}
    ~FlockInstanceLock() override { Release(); }
    FlockInstanceLock(const FlockInstanceLock&) = delete;
    FlockInstanceLock& operator=(const FlockInstanceLock&) = delete;

    InstanceClaim Claim() override {
        if (held_.Valid()) {
            return InstanceClaim::First;
        }
        Descriptor file = OpenLockFile(lockFile_);
        struct stat info {};
        if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return InstanceClaim::Unavailable;
        }
        // Two rounds: a holder that ends between the failed lock and the look at /proc/locks has
        // left the lock free, and the second round takes it.
        for (int round = 0; round < 2; ++round) {
            if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) {
                held_ = std::move(file);
                return InstanceClaim::First;
            }
            if (errno != EWOULDBLOCK) {
                return InstanceClaim::Unavailable;
            }
            if (const auto holder = FindHolder(info)) {
                return ClassifyHolder(*holder);
            }
        }
        return InstanceClaim::HeldByOtherUser;
    }

    void Release() override {
        if (held_.Valid()) {
            // Closing the only descriptor drops the lock; the unlock makes it explicit and
            // immediate even if a descriptor was duplicated somewhere.
            if (::flock(held_.Get(), LOCK_UN) != 0) {
                errno = 0;
            }
            held_.Reset();
        }
    }

  private:
    std::filesystem::path lockFile_;
    Descriptor held_;
};

}  // namespace

std::unique_ptr<InstanceLock> MakeInstanceLock(const std::filesystem::path& lockFile) {
    return std::make_unique<FlockInstanceLock>(lockFile);
}

std::filesystem::path DefaultInstanceLockFile() {
    const char* folder = std::getenv("ORVEXA_LOCK_DIR");
    const std::filesystem::path base =
        folder != nullptr && *folder != '\0' ? std::filesystem::path(folder) : kDefaultLockFolder;
    return base / kLockFileName;
}

}  // namespace orvexa::platform
