// The registry: keys that hold named, typed values. The program's options were always kept there,
// and the code that reads them relies on the registry's own rules (a missing key or value fails
// the read, a value is returned with the size it was stored with), so every system offers the same
// interface and the same rules. On Linux the keys live in one file in the user's configuration
// folder; docs/registry-store.md describes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvexa::platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

// Value types, numbered as Windows numbers them (REG_NONE, REG_SZ, REG_DWORD).
enum class RegistryValueType : std::uint32_t { None = 0, Sz = 1, Dword = 4 };

enum class RegistryStatus {
    Ok,
    NotFound,         // the key or the value does not exist
    MoreData,         // the value is larger than the buffer; nothing was copied
    InvalidArgument,  // a name with a control character, another value type, a value too large
    WriteFailed,      // the change could not be saved; the registry keeps its previous content
};

// The largest value the registry keeps; larger ones are refused when set.
inline constexpr std::uint32_t kRegistryMaxValueBytes = 64 * 1024;

struct RegistryQuery {
    RegistryStatus status = RegistryStatus::NotFound;
    RegistryValueType type = RegistryValueType::None;
    std::uint32_t size = 0;  // the bytes the stored value holds (with Ok and MoreData)
};

// An open key. It refers to its registry, which must outlive it. Value names are compared without
// regard to case; the empty name is the key's default value.
class RegistryKey {
  public:
    virtual ~RegistryKey() = default;
    // Copies the value into the front of `buffer` when it fits. MoreData (with the type and size)
    // when it does not, so an empty buffer asks for the type and size only; the buffer is never
    // touched unless the result is Ok.
    [[nodiscard]] virtual RegistryQuery QueryValue(std::string_view name,
                                                   std::span<std::byte> buffer) const = 0;
    // Creates or replaces the value with exactly these bytes.
    virtual RegistryStatus SetValue(std::string_view name, RegistryValueType type,
                                    std::span<const std::byte> data) = 0;
    virtual RegistryStatus DeleteValue(std::string_view name) = 0;
};

// Key paths are separated by backslashes ("Software\\Orvexa") and compared without regard to case.
class Registry {
  public:
    virtual ~Registry() = default;
    // Null when the key does not exist.
    [[nodiscard]] virtual std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root,
                                                               std::string_view path) = 0;
    // Opens the key, creating it and every missing parent first; null when it cannot be created.
    [[nodiscard]] virtual std::unique_ptr<RegistryKey> CreateKey(RegistryRoot root,
                                                                 std::string_view path) = 0;
};

// A REG_DWORD value: only a value of that type stored with exactly four bytes (little-endian)
// reads as a number; anything else counts as missing.
[[nodiscard]] std::optional<std::uint32_t> QueryDword(const RegistryKey& key,
                                                      std::string_view name);
RegistryStatus SetDword(RegistryKey& key, std::string_view name, std::uint32_t value);

// A REG_SZ value: UTF-16 little-endian text with its terminating null, as Windows stores it. A
// value of another type, of an odd size or without the terminator counts as missing.
[[nodiscard]] std::optional<std::u16string> QueryString(const RegistryKey& key,
                                                        std::string_view name);
RegistryStatus SetString(RegistryKey& key, std::string_view name, std::u16string_view text);

// Called when a new registry file has been written in full but before it replaces the old one;
// returning false abandons the save as a crash or a full disk would at that moment. Tests use it;
// the program passes none.
using RegistrySaveCheckpoint = std::function<bool()>;

// The registry kept in the file "registry" inside `folder`, created with the folder on the first
// change.
std::unique_ptr<Registry> MakeFileRegistry(const std::string& folder,
                                           RegistrySaveCheckpoint checkpoint = {});

// Reads one environment variable, null when it is not set.
using RegistryEnvironmentLookup = std::function<const char*(const char*)>;

// Where the user's configuration lives: $ORVEXA_CONFIG_DIR when set, else
// $XDG_CONFIG_HOME/orvexa, else ~/.config/orvexa.
std::string DefaultConfigFolder(const RegistryEnvironmentLookup& lookupEnvironment);

// The program's registry, in DefaultConfigFolder() of the process environment; made on first use.
// Only the program itself calls this: tests make their own in a temporary folder.
Registry& SystemRegistry();

}  // namespace orvexa::platform
