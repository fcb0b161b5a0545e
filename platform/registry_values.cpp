// The two value types the program stores, in the byte layout Windows gives them, so that the same
// bytes mean the same thing on every system.
#include <array>
#include <vector>

#include "platform/registry.h"

namespace orvexa::platform {
namespace {

constexpr std::size_t kDwordBytes = 4;

}  // namespace

std::optional<std::uint32_t> QueryDword(const RegistryKey& key, std::string_view name) {
    std::array<std::byte, kDwordBytes> bytes{};
    // The buffer holds exactly four bytes, so a larger value gives MoreData and a smaller one a
    // size other than four; both read as missing.
    const RegistryQuery query = key.QueryValue(name, bytes);
    if (query.status != RegistryStatus::Ok || query.type != RegistryValueType::Dword ||
        query.size != kDwordBytes) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kDwordBytes; ++i) {
        // Byte i supplies bits 8·i upward: stored bytes 78 56 34 12 read as 0x12345678.
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

RegistryStatus SetDword(RegistryKey& key, std::string_view name, std::uint32_t value) {
    std::array<std::byte, kDwordBytes> bytes{};
    for (std::size_t i = 0; i < kDwordBytes; ++i) {
        bytes[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFFu);
    }
    return key.SetValue(name, RegistryValueType::Dword, bytes);
}

std::optional<std::u16string> QueryString(const RegistryKey& key, std::string_view name) {
    // An empty buffer asks only for the type and the size of the value.
    const RegistryQuery probe = key.QueryValue(name, {});
    // Fewer than two bytes leaves no room for the terminator, and an odd count cannot hold whole
    // UTF-16 units.
    if (probe.type != RegistryValueType::Sz || probe.size < 2 || probe.size % 2 != 0 ||
        (probe.status != RegistryStatus::Ok && probe.status != RegistryStatus::MoreData)) {
        return std::nullopt;
    }
    std::vector<std::byte> bytes(probe.size);
    const RegistryQuery query = key.QueryValue(name, bytes);
    // The value may have changed between the two queries; only a read that matches counts.
    if (query.status != RegistryStatus::Ok || query.type != RegistryValueType::Sz ||
        query.size != probe.size) {
        return std::nullopt;
    }
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(static_cast<unsigned>(bytes[2 * i]) |
                                        (static_cast<unsigned>(bytes[2 * i + 1]) << 8));
    }
    // Stored "hi" is six bytes, 68 00 69 00 00 00, whose last unit is the required null.
    if (text.back() != u'\0') {
        return std::nullopt;
    }
    // Only the final terminator is dropped; any null before it stays in the text.
    text.pop_back();
    return text;
}

RegistryStatus SetString(RegistryKey& key, std::string_view name, std::u16string_view text) {
    std::vector<std::byte> bytes;
    bytes.reserve((text.size() + 1) * 2);
    const auto append = [&bytes](char16_t unit) {
        bytes.push_back(static_cast<std::byte>(unit & 0xFFu));
        bytes.push_back(static_cast<std::byte>((unit >> 8) & 0xFFu));
    };
    for (const char16_t unit : text) {
        append(unit);
    }
    // The terminator is stored with the text, so SetString of "ab" writes six bytes: 61 00 62 00
    // 00 00.
    append(u'\0');
    return key.SetValue(name, RegistryValueType::Sz, bytes);
}

}  // namespace orvexa::platform
