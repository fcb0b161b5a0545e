// POSIX shared-memory objects for the overlay's shared instances. A writer always makes a fresh
// object (unlink, then an exclusive create), so a reader can never be handed a half-initialised
// object of an earlier run; the whole size is reserved at once, so a full /dev/shm is reported
// here rather than felt later as a bus error on the first store.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/shared_memory.h"

namespace orvexa::platform {
namespace {

constexpr mode_t kOwnerOnly = 0600;

std::string SystemMessage(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

SharedMemoryResult Failure(SharedMemoryError error, std::string message) {
    SharedMemoryResult result;
    result.error = error;
    result.message = std::move(message);
    return result;
}

class PosixSharedMemory final : public SharedMemory {
  public:
    PosixSharedMemory(std::string name, int fd, std::span<std::byte> bytes, OnRelease onRelease)
        : name_(std::move(name)), fd_(fd), bytes_(bytes), onRelease_(onRelease) {}
    ~PosixSharedMemory() override {
        ::munmap(bytes_.data(), bytes_.size());
        if (onRelease_ == OnRelease::Unlink && NameStillOurs()) {
            ::shm_unlink(name_.c_str());
        }
        ::close(fd_);
    }
    PosixSharedMemory(const PosixSharedMemory&) = delete;
    PosixSharedMemory& operator=(const PosixSharedMemory&) = delete;

    std::span<std::byte> Bytes() override { return bytes_; }

  private:
    // A later run may have replaced the object under our name; its object is not ours to remove.
    [[nodiscard]] bool NameStillOurs() const {
        const int current = ::shm_open(name_.c_str(), O_RDONLY, 0);
        if (current < 0) {
            return false;
        }
        struct stat named {};
        struct stat held {};
        const bool same = ::fstat(current, &named) == 0 && ::fstat(fd_, &held) == 0 &&
                          named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        ::close(current);
        return same;
    }

    std::string name_;
    int fd_;
    std::span<std::byte> bytes_;
    OnRelease onRelease_;
};

SharedMemoryResult Map(const std::string& name, int fd, std::size_t size, OnRelease onRelease) {
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        const int error = errno;
        ::close(fd);
        return Failure(SharedMemoryError::MapFailed, SystemMessage("mmap", error));
    }
    SharedMemoryResult result;
    result.memory = std::make_unique<PosixSharedMemory>(
        name, fd, std::span<std::byte>(static_cast<std::byte*>(address), size), onRelease);
    return result;
}

SharedMemoryResult CheckRequest(std::string_view name, std::size_t size) {
    if (!IsValidSharedMemoryName(name)) {
        return Failure(SharedMemoryError::InvalidName,
                       "not a shared-memory name: \"" + std::string(name) + "\"");
    }
    if (!IsValidSharedMemorySize(size)) {
        return Failure(SharedMemoryError::InvalidSize,
                       "shared-memory size out of range: " + std::to_string(size));
    }
    return {};
}

class PosixSharedMemoryProvider final : public SharedMemoryProvider {
  public:
    SharedMemoryResult Create(std::string_view name, std::size_t size,
                              OnRelease onRelease) override {
        if (auto refused = CheckRequest(name, size); refused.error != SharedMemoryError::None) {
            return refused;
        }
        const std::string path(name);
        // An object of another user under the name cannot be unlinked (/dev/shm is sticky); the
        // exclusive create below then fails, and nothing of theirs is ever opened.
        ::shm_unlink(path.c_str());
        const int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, kOwnerOnly);
        if (fd < 0) {
            return Failure(SharedMemoryError::CreateFailed, SystemMessage("shm_open", errno));
        }
        // A half-made object is never left under the name.
        const auto abandon = [&](const char* what, int error) {
            ::close(fd);
            ::shm_unlink(path.c_str());
            return Failure(SharedMemoryError::CreateFailed, SystemMessage(what, error));
        };
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            return abandon("ftruncate", errno);
        }
        if (const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size)); error != 0) {
            return abandon("posix_fallocate", error);
        }
        auto mapped = Map(path, fd, size, onRelease);
        if (mapped.error != SharedMemoryError::None) {
            ::shm_unlink(path.c_str());
        }
        return mapped;
    }

    SharedMemoryResult Open(std::string_view name, std::size_t size) override {
        if (auto refused = CheckRequest(name, size); refused.error != SharedMemoryError::None) {
            return refused;
        }
        const std::string path(name);
        const int fd = ::shm_open(path.c_str(), O_RDWR, 0);
        if (fd < 0) {
            const int error = errno;
            return Failure(
                error == ENOENT ? SharedMemoryError::Missing : SharedMemoryError::NotUsable,
                SystemMessage("shm_open", error));
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || info.st_size < 0 ||
            static_cast<std::size_t>(info.st_size) != size) {
            ::close(fd);
            return Failure(
                SharedMemoryError::NotUsable,
                "\"" + path + "\" is not this user's object of " + std::to_string(size) + " bytes");
        }
        return Map(path, fd, size, OnRelease::Keep);
    }
};

}  // namespace

std::unique_ptr<SharedMemoryProvider> MakePosixSharedMemory() {
    return std::make_unique<PosixSharedMemoryProvider>();
}

std::string SharedMemoryName(std::string_view instance) {
    const char* prefix = std::getenv("ORVEXA_SHM_PREFIX");
    std::string name = prefix != nullptr ? prefix : "/orvexa-";
    name += instance;
    name += '-';
    name += std::to_string(::geteuid());
    return name;
}

}  // namespace orvexa::platform
