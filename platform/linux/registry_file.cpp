/*
 * Converts registry keys and values to and from a line-based text. The text is a header followed
 * by "key ROOT\path" lines, each with "value TYPE SIZE HEX NAME" lines for that key.
 * ParseRegistryText builds a RegistryContent through EnsureKey and PutValue and skips damaged
 * lines. FormatRegistryText writes the keys in stored order and each key's values in insertion
 * order. Key paths and value names are indexed by their case-folded form, so lookups ignore case
 * while the first spelling given is kept.
 */
#include "platform/linux/registry_file.h"

#include <QString>
#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace orvexa::platform::registry_file {
namespace {

constexpr std::string_view kHeader =
    "# Orvexa registry: one key or value a line (docs/registry-store.md)\n";
constexpr std::string_view kKeyTag = "key ";
constexpr std::string_view kValueTag = "value ";
constexpr std::string_view kEmptyData = "-";
constexpr char kPathSeparator = '\\';

struct RootName {
    RegistryRoot root;
    std::string_view name;
};
constexpr std::array<RootName, 2> kRootNames{{
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE"},
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER"},
}};

struct TypeName {
    RegistryValueType type;
    std::string_view name;
};
constexpr std::array<TypeName, 2> kTypeNames{{
    {RegistryValueType::Dword, "REG_DWORD"},
    {RegistryValueType::Sz, "REG_SZ"},
}};

std::optional<RegistryRoot> RootFromName(std::string_view name) {
    for (const RootName& entry : kRootNames) {
        if (entry.name == name) {
            return entry.root;
        }
    }
    return std::nullopt;
}

std::string_view NameOfRoot(RegistryRoot root) {
    for (const RootName& entry : kRootNames) {
        if (entry.root == root) {
            return entry.name;
        }
    }
    // A root missing from the table falls back to the first name, so formatting still writes a
    // root that parses.
    return kRootNames[0].name;
}

std::optional<RegistryValueType> TypeFromName(std::string_view name) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.name == name) {
            return entry.type;
        }
    }
    return std::nullopt;
}

std::string_view NameOfType(RegistryValueType type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    // A type missing from the table yields an empty name.
    return {};
}

// Splits off the text before the first blank; none when there is no blank.
std::optional<std::string_view> TakeField(std::string_view& rest) {
    // Splits on a single blank, so two blanks in a row give an empty field. Each use of such a
    // field later fails its check.
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view field = rest.substr(0, blank);
    rest.remove_prefix(blank + 1);
    return field;
}

int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

std::optional<std::vector<std::byte>> DecodeData(std::string_view sizeText, std::string_view hex) {
    std::uint32_t size = 0;
    const auto [end, error] =
        std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    // The size is checked against kRegistryMaxValueBytes before anything is allocated, so an
    // oversized size in a damaged line allocates nothing.
    if (error != std::errc() || end != sizeText.data() + sizeText.size() ||
        size > kRegistryMaxValueBytes) {
        return std::nullopt;
    }
    if (size == 0) {
        // Zero-length data is written as "-", and only that spelling is accepted for size 0.
        return hex == kEmptyData ? std::optional(std::vector<std::byte>()) : std::nullopt;
    }
    // Example: size 4 needs exactly 8 digits, and "01000000" decodes to the bytes 01 00 00 00.
    // Digits of either case are read.
    if (hex.size() != std::size_t{size} * 2) {
        return std::nullopt;
    }
    std::vector<std::byte> data(size);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const int high = HexDigitValue(hex[2 * i]);
        const int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        data[i] = static_cast<std::byte>(high * 16 + low);
    }
    return data;
}

std::string EncodeData(const std::vector<std::byte>& data) {
    if (data.empty()) {
        return std::string(kEmptyData);
    }
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (const std::byte b : data) {
        const auto value = static_cast<unsigned>(b);
        // Writes the high nibble first, in lowercase: the byte 0xAB becomes "ab".
        hex.push_back(kDigits[value >> 4]);
        hex.push_back(kDigits[value & 0xFu]);
    }
    return hex;
}

// "key HKEY_LOCAL_MACHINE\Software\Orvexa": the key the following values belong to, or none when
// the line is damaged.
StoredKey* ParseKeyLine(std::string_view rest, RegistryContent& content) {
    const std::size_t separator = rest.find(kPathSeparator);
    // Without a separator, substr takes the whole text as the root name and the path stays empty,
    // which names the root key itself.
    const std::optional<RegistryRoot> root = RootFromName(rest.substr(0, separator));
    if (!root) {
        return nullptr;
    }
    const std::string_view path =
        separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    // Normalising drops empty parts, so doubled or trailing separators map to the same key as the
    // clean path. A part that fails IsStorableName marks the whole line as damaged.
    const std::optional<std::string> normalised = NormaliseKeyPath(path);
    if (!normalised) {
        return nullptr;
    }
    return &content.EnsureKey(*root, *normalised);
}

// "value REG_DWORD 4 01000000 SamplingPeriod": the name is the rest of the line, blanks and all.
void ParseValueLine(std::string_view rest, StoredKey& key) {
    const std::optional<std::string_view> typeText = TakeField(rest);
    // Each field is taken only if the one before it was found. Whatever is left after the third
    // blank is the name: "REG_DWORD 4 01000000 Sampling Period" gives "Sampling Period".
    const std::optional<std::string_view> sizeText = typeText ? TakeField(rest) : std::nullopt;
    const std::optional<std::string_view> hex = sizeText ? TakeField(rest) : std::nullopt;
    if (!hex) {
        return;
    }
    const std::optional<RegistryValueType> type = TypeFromName(*typeText);
    const std::optional<std::vector<std::byte>> data = DecodeData(*sizeText, *hex);
    if (!type || !data || !IsStorableName(rest)) {
        return;
    }
    // A name already present under any case has its type and data replaced.
    key.PutValue(rest, *type, *data);
}

}  // namespace

std::string FoldName(std::string_view name) {
    // Uses Qt's Unicode case folding, so "ORVEXA" and "orvexa" fold to the same text.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        .toCaseFolded()
        .toUtf8()
        .toStdString();
}

bool IsStorableName(std::string_view name) {
    // The limit counts bytes, not characters. An empty name passes every check.
    if (name.size() > kMaxNameBytes) {
        return false;
    }
    const bool hasControl = std::any_of(name.begin(), name.end(), [](char c) {
        const auto unit = static_cast<unsigned char>(c);
        return unit < 0x20 || unit == 0x7F;
    });
    if (hasControl) {
        return false;
    }
    // Only text that survives the round trip through UTF-16 is valid UTF-8.
    const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
    // fromUtf8 turns invalid sequences into replacement characters, so the bytes coming back
    // differ from the input.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

std::optional<std::string> NormaliseKeyPath(std::string_view path) {
    // The limit applies to the raw path, separators included, before empty parts are dropped. An
    // empty or all-separator path becomes the empty root path.
    if (path.size() > kMaxNameBytes) {
        return std::nullopt;
    }
    std::string normalised;
    while (!path.empty()) {
        const std::size_t separator = path.find(kPathSeparator);
        const std::string_view part = path.substr(0, separator);
        path.remove_prefix(separator == std::string_view::npos ? path.size() : separator + 1);
        if (part.empty()) {
            continue;
        }
        if (!IsStorableName(part)) {
            return std::nullopt;
        }
        if (!normalised.empty()) {
            normalised.push_back(kPathSeparator);
        }
        normalised.append(part);
    }
    return normalised;
}

const StoredValue* StoredKey::FindValue(std::string_view name) const {
    const auto found = valueIndex_.find(FoldName(name));
    return found == valueIndex_.end() ? nullptr : &values_[found->second];
}

void StoredKey::PutValue(std::string_view name, RegistryValueType type,
                         std::span<const std::byte> data) {
    // try_emplace inserts only when the folded name is new. The index it stores, values_.size(),
    // is where push_back puts the value. An existing entry keeps its first spelling and position
    // and only gets the new type and data.
    const auto [found, added] = valueIndex_.try_emplace(FoldName(name), values_.size());
    if (added) {
        values_.push_back(StoredValue{std::string(name), type, {}});
    }
    StoredValue& value = values_[found->second];
    value.type = type;
    value.data.assign(data.begin(), data.end());
}

bool StoredKey::RemoveValue(std::string_view name) {
    const auto found = valueIndex_.find(FoldName(name));
    if (found == valueIndex_.end()) {
        return false;
    }
    const std::size_t removed = found->second;
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(removed));
    valueIndex_.erase(found);
    // Erasing shifts every later value down one place, so each stored index above the removed one
    // is lowered. With a, b and c at 0, 1 and 2, removing b leaves c at 1.
    for (auto& entry : valueIndex_) {
        if (entry.second > removed) {
            --entry.second;
        }
    }
    return true;
}

namespace {

std::string KeyIndexName(RegistryRoot root, std::string_view path) {
    // Root names are fixed text and are not folded. The root key itself is indexed as the root
    // name plus a trailing separator.
    return std::string(NameOfRoot(root)).append(1, kPathSeparator).append(FoldName(path));
}

}  // namespace

StoredKey* RegistryContent::FindKey(RegistryRoot root, std::string_view path) {
    const auto found = keyIndex_.find(KeyIndexName(root, path));
    return found == keyIndex_.end() ? nullptr : &keys_[found->second];
}

StoredKey& RegistryContent::EnsureKey(RegistryRoot root, std::string_view path) {
    if (StoredKey* existing = FindKey(root, path)) {
        return *existing;
    }
    // Ancestors are ensured first, so for "A\B\C" the keys "A" and "A\B" come before it in stored
    // order, which is also the written order. The path is expected in normalised form, as
    // ParseKeyLine supplies it.
    const std::size_t lastSeparator = path.rfind(kPathSeparator);
    if (lastSeparator != std::string_view::npos) {
        (void)EnsureKey(root, path.substr(0, lastSeparator));
    }
    keyIndex_.emplace(KeyIndexName(root, path), keys_.size());
    keys_.emplace_back(root, std::string(path));
    return keys_.back();
}

RegistryContent ParseRegistryText(std::string_view text) {
    RegistryContent content;
    StoredKey* currentKey = nullptr;
    // A line without its line end was cut short, so only whole lines count.
    for (std::size_t lineEnd = text.find('\n'); lineEnd != std::string_view::npos;
         lineEnd = text.find('\n')) {
        // Each pass takes one whole line. A trailing CR is dropped, so CRLF text reads the same.
        std::string_view line = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.starts_with(kKeyTag)) {
            // A damaged key line sets currentKey to null, so the value lines under it are dropped
            // rather than joining the previous key. The header and unknown lines match neither tag
            // and are ignored.
            currentKey = ParseKeyLine(line.substr(kKeyTag.size()), content);
        } else if (line.starts_with(kValueTag) && currentKey != nullptr) {
            ParseValueLine(line.substr(kValueTag.size()), *currentKey);
        }
    }
    return content;
}

std::string FormatRegistryText(const RegistryContent& content) {
    std::string text(kHeader);
    for (const StoredKey& key : content.Keys()) {
        text.append(kKeyTag).append(NameOfRoot(key.Root()));
        // The root key has an empty path and is written as the root name alone, which ParseKeyLine
        // reads back as the same key.
        if (!key.Path().empty()) {
            text.append(1, kPathSeparator).append(key.Path());
        }
        text.push_back('\n');
        for (const StoredValue& value : key.Values()) {
            // The name goes last so that its blanks survive; ParseValueLine takes everything after
            // the third blank as the name.
            text.append(kValueTag)
                .append(NameOfType(value.type))
                .append(" ")
                .append(std::to_string(value.data.size()))
                .append(" ")
                .append(EncodeData(value.data))
                .append(" ")
                .append(value.name)
                .push_back('\n');
        }
    }
    return text;
}

}  // namespace orvexa::platform::registry_file
