// The catalogue's texts: one constant table of null-terminated UTF-16 strings, three per entry,
// stored row after row, so entry `id` in language `lang` is element `id * 3 + lang`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvexa {

// Language indexes: the columns of a catalogue row.
inline constexpr std::int32_t kLanguageEnglish = 0;
inline constexpr std::int32_t kLanguageSimplifiedChinese = 1;
inline constexpr std::int32_t kLanguageTraditionalChinese = 2;
inline constexpr std::int32_t kCatalogueLanguageCount = 3;

// Entries are numbered 0 to 266.
inline constexpr std::int32_t kCatalogueEntryCount = 267;
inline constexpr std::size_t kCatalogueTableSize =
    static_cast<std::size_t>(kCatalogueEntryCount) * kCatalogueLanguageCount;

extern const char16_t* const kCatalogueTable[kCatalogueTableSize];

}  // namespace orvexa
