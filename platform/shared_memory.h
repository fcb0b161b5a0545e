// Memory that another process of the same user finds by name: the on-screen display inside the
// user's games reads what the program writes there. On Linux a POSIX shared-memory object (a file
// in /dev/shm), mapped shared; only its owner may open it (mode 0600), since the games that carry
// the overlay run as the same user. Standard library only in this interface.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orvexa::platform {

// The overlay's layouts are a few pages at most; a bound far above them keeps a wrong size from
// reserving the machine's memory.
inline constexpr std::size_t kMaxSharedMemoryBytes = std::size_t{16} * 1024 * 1024;

enum class SharedMemoryError {
    None,
    InvalidName,   // not "/" and 1 to 254 further characters without another "/"
    InvalidSize,   // zero, or above kMaxSharedMemoryBytes
    CreateFailed,  // the object could not be made (its name held by another user, /dev/shm full)
    Missing,       // no object holds the name
    NotUsable,     // the object is another user's, or not of the size asked for
    MapFailed,     // opened, but could not be mapped
};

// One mapped object. The bytes stay mapped for the object's life; they start page-aligned, so
// every aligned word in them can be written in one store.
class SharedMemory {
  public:
    virtual ~SharedMemory() = default;
    [[nodiscard]] virtual std::span<std::byte> Bytes() = 0;
};

// What happens to the name when the writer lets go of its object. Readers that mapped it keep
// their mapping either way.
enum class OnRelease { Keep, Unlink };

struct SharedMemoryResult {
    std::unique_ptr<SharedMemory> memory;  // null unless error is None
    SharedMemoryError error = SharedMemoryError::None;
    std::string message;  // the system's explanation when error is not None
};

class SharedMemoryProvider {
  public:
    virtual ~SharedMemoryProvider() = default;
    // A fresh object of `size` zero bytes under `name`. An object of ours left under the name
    // by a run that ended without letting go is replaced, never reused: a reader still holding
    // the old one keeps seeing its last bytes, and a new reader sees only what this run writes.
    [[nodiscard]] virtual SharedMemoryResult Create(std::string_view name, std::size_t size,
                                                    OnRelease onRelease) = 0;
    // The existing object under `name`, mapped for reading and writing; it must be ours and
    // exactly `size` bytes, so a reader never maps past its end.
    [[nodiscard]] virtual SharedMemoryResult Open(std::string_view name, std::size_t size) = 0;
};

// POSIX shared-memory objects.
[[nodiscard]] std::unique_ptr<SharedMemoryProvider> MakePosixSharedMemory();

// The name an instance goes by for this user: "/orvexa-<instance>-<uid>", so that two users of
// one machine never share or block each other's objects. ORVEXA_SHM_PREFIX, when set, replaces
// "/orvexa-" (tests point it at names of their own); the result is checked when it is used.
[[nodiscard]] std::string SharedMemoryName(std::string_view instance);

[[nodiscard]] constexpr bool IsValidSharedMemoryName(std::string_view name) {
    constexpr std::size_t kMaxNameLength = 255;  // NAME_MAX, the leading "/" included
    if (name.size() < 2 || name.size() > kMaxNameLength || name.front() != '/') {
        return false;
    }
    const std::string_view rest = name.substr(1);
    return rest.find('/') == std::string_view::npos && rest.find('\0') == std::string_view::npos &&
           rest != "." && rest != "..";
}

[[nodiscard]] constexpr bool IsValidSharedMemorySize(std::size_t size) {
    return size > 0 && size <= kMaxSharedMemoryBytes;
}

}  // namespace orvexa::platform
