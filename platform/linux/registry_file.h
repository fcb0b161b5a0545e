// The text of the registry file and the keys it holds (docs/registry-store.md). Reading accepts
// any text: a line that does not parse is left out, and so are the values after a key line that
// does not parse, so a damaged file yields what it still holds and nothing else.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry.h"

namespace orvexa::platform::registry_file {

// Limits that keep a damaged or hostile file from costing much; the program's own file is a few
// hundred bytes.
inline constexpr std::size_t kMaxNameBytes = 1024;
inline constexpr std::size_t kMaxFileBytes = std::size_t{4} * 1024 * 1024;

struct StoredValue {
    std::string name;
    RegistryValueType type = RegistryValueType::None;
    std::vector<std::byte> data;
};

class StoredKey {
  public:
    StoredKey(RegistryRoot root, std::string path) : root_(root), path_(std::move(path)) {}

    [[nodiscard]] RegistryRoot Root() const { return root_; }
    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] const std::vector<StoredValue>& Values() const { return values_; }

    [[nodiscard]] const StoredValue* FindValue(std::string_view name) const;
    // Sets or replaces the value; a new one goes after the others.
    void PutValue(std::string_view name, RegistryValueType type, std::span<const std::byte> data);
    // True when the value was there.
    bool RemoveValue(std::string_view name);

  private:
    RegistryRoot root_;
    std::string path_;  // normalised: parts joined by single backslashes, none at either end
    std::vector<StoredValue> values_;
    // Folded name to position in values_, so that a long damaged file still reads in linear time.
    std::unordered_map<std::string, std::size_t> valueIndex_;
};

class RegistryContent {
  public:
    [[nodiscard]] const std::vector<StoredKey>& Keys() const { return keys_; }
    [[nodiscard]] StoredKey* FindKey(RegistryRoot root, std::string_view path);
    // The key, added with every missing parent when it is not there yet. The reference holds
    // until the next key is added.
    StoredKey& EnsureKey(RegistryRoot root, std::string_view path);

  private:
    std::vector<StoredKey> keys_;  // in the order they were created; parents before children
    std::unordered_map<std::string, std::size_t> keyIndex_;
};

// Names are compared the way the registry compares them: without regard to case. Two names are
// the same when their folded forms are.
[[nodiscard]] std::string FoldName(std::string_view name);
// A value or key-part name the file can hold: UTF-8 without control characters, not too long.
[[nodiscard]] bool IsStorableName(std::string_view name);
// The normalised form of a key path; none when a part is not a storable name.
[[nodiscard]] std::optional<std::string> NormaliseKeyPath(std::string_view path);

[[nodiscard]] RegistryContent ParseRegistryText(std::string_view text);
[[nodiscard]] std::string FormatRegistryText(const RegistryContent& content);

}  // namespace orvexa::platform::registry_file
