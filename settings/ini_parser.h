// CIni reads a whole UTF-16 little-endian text of "[Section]" headers and "Key=Value" lines into
// memory and answers lookups by section and key. It only reads: the program writes its settings
// files as formatted text and uses CIni to read them back. Make one for each read.
//
// How the text is read:
// - A byte-order mark FF FE may open the text. A last odd byte is not part of it.
// - "[" starts a section name outside a key or value; "]" ends it. Lines end at a carriage
//   return or a line feed.
// - A key is everything from the first character of a line up to its first "="; the value is
//   everything after that "=" up to the line end, the last line's value included when the text
//   has no final line end. Section names and keys lose the blanks at either end (a name of blanks
//   only keeps them); values keep every character, so "Id= 10de" has the value " 10de".
// - A line without "=", or before the first section, is left out. A line starting with ";" is an
//   ordinary key.
// - Names are compared whole and without regard to the case of ASCII letters: Gpu1 does not find
//   Gpu10, FanSpeed does not find FanSpeedX. Sections and keys stay in file order and a lookup
//   takes the first of a name: a repeated section header or key line does not hide or spoil the
//   first one, and the load still succeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "settings/ini_tree.h"

namespace orvexa::settings {

class CIni {
  public:
    // Larger files are refused before they are read: the program's own settings and profiles are
    // a few kilobytes for eight cards, so 4 MiB leaves room for any hand edit while keeping a
    // wrong path (a disk image, an endless stream) from costing more memory than that.
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} * 1024 * 1024;

    CIni() = default;
    ~CIni() { Clear(); }
    CIni(const CIni&) = delete;
    CIni& operator=(const CIni&) = delete;

    // Reads and parses the whole file. False, with the object cleared, when the file is missing,
    // is not a regular file (a device, a FIFO, a folder: refused without blocking and before any
    // read), is larger than kMaxFileBytes, cannot be read in full, or does not parse.
    [[nodiscard]] bool Load(const std::filesystem::path& fileName);
    // The same for a file's bytes already in memory.
    [[nodiscard]] bool LoadFromMemory(std::span<const std::byte> bytes);

    // The value's characters, when the section, the key and its value exist; `destination` is
    // left alone otherwise.
    [[nodiscard]] bool GetString(std::u16string_view section, std::u16string_view key,
                                 std::u16string& destination) const;
    // The value read as a number in `radix` (2 to 36; 16 also takes a "0x" prefix): leading blanks
    // and tabs, an optional sign, then digits up to the first character that is not one. False,
    // with `destination` left alone, when the key is missing, the value starts with no number, the
    // number does not fit 32 bits, or the radix is not one of those.
    [[nodiscard]] bool GetNumber(std::u16string_view section, std::u16string_view key,
                                 std::int32_t& destination, int radix = 10) const;

    // Frees the tree and the text.
    void Clear();

    [[nodiscard]] std::size_t TextLength() const { return length_; }

  private:
    [[nodiscard]] const CTreeNode* FindValue(std::u16string_view section,
                                             std::u16string_view key) const;
    [[nodiscard]] const CTreeNode* FindChild(const CTreeNode& parent,
                                             std::u16string_view name) const;
    [[nodiscard]] std::u16string_view TextOf(const DataStruct& range) const;

    std::unique_ptr<char16_t[]> text_;
    std::size_t length_ = 0;  // in characters
    CTree tree_;
};

}  // namespace orvexa::settings
