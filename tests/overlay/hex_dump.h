// Bytes as the golden files keep them: `hexdump -C` without its text column. Sixteen bytes a
// line after an eight-digit offset, no blanks at a line's end, a "*" for lines that repeat the one
// before, and the size last.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

namespace orvexa::test {

inline std::string HexDump(std::span<const std::byte> bytes) {
    constexpr std::size_t kPerLine = 16;
    std::string dump;
    char field[24];
    bool repeating = false;
    for (std::size_t offset = 0; offset < bytes.size(); offset += kPerLine) {
        const auto line = bytes.subspan(offset, std::min(kPerLine, bytes.size() - offset));
        if (offset > 0 && line.size() == kPerLine &&
            std::ranges::equal(line, bytes.subspan(offset - kPerLine, kPerLine))) {
            if (!repeating) {
                dump += "*\n";
            }
            repeating = true;
            continue;
        }
        repeating = false;
        std::snprintf(field, sizeof field, "%08zx ", offset);
        dump += field;
        for (std::size_t i = 0; i < line.size(); ++i) {
            std::snprintf(field, sizeof field, i == 8 ? "  %02x" : " %02x",
                          static_cast<unsigned>(line[i]));
            dump += field;
        }
        dump += '\n';
    }
    std::snprintf(field, sizeof field, "%08zx\n", bytes.size());
    dump += field;
    return dump;
}

}  // namespace orvexa::test
