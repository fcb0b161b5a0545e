// Reading and replacing the program's own files safely when a path names something else: a
// device, a FIFO, a folder or an endless stream is refused before any of it is read, and a save
// never replaces a node that is not a regular file (`orvexactl save /dev/full` run as root must
// not turn the device into a file). Standard library and POSIX only, so that every layer can use
// it; header-only so that the virtual driver needs no link to the platform library.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace orvexa::platform {

enum class FileReadError { None, Missing, NotRegular, TooLarge, Unreadable };

struct RegularFileContent {
    std::vector<std::byte> bytes;
    FileReadError error = FileReadError::None;
};

namespace detail {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int Get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace detail

// The whole file, when `path` names a regular file of at most `maxBytes`. The open does not block
// (a FIFO without a writer would otherwise hang the reader) and the kind is taken from the opened
// file, so a path swapped between a check and the open cannot slip through.
inline RegularFileContent ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    RegularFileContent content;
    const detail::FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        content.error = errno == ENOENT ? FileReadError::Missing : FileReadError::Unreadable;
        return content;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        content.error = FileReadError::Unreadable;
        return content;
    }
    if (!S_ISREG(info.st_mode)) {
        content.error = FileReadError::NotRegular;
        return content;
    }
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        content.error = FileReadError::TooLarge;
        return content;
    }
    // One byte more than fstat gave is asked for: a file that grows while it is read (a log being
    // written, a special file that lies about its size) is refused rather than cut short.
    content.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    while (filled < content.bytes.size()) {
        const ssize_t got =
            ::read(file.Get(), content.bytes.data() + filled, content.bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            content.bytes.clear();
            content.error = FileReadError::Unreadable;
            return content;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled == content.bytes.size()) {
        content.bytes.clear();
        content.error = FileReadError::TooLarge;
        return content;
    }
    content.bytes.resize(filled);
    return content;
}

// True when a save may put a new regular file at `path`: nothing is there yet, or a regular file
// is (a link is followed to what it names, as the atomic save does).
inline bool MayReplaceWithFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(info.st_mode);
}

}  // namespace orvexa::platform
