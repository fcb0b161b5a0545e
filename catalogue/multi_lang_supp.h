// The program's message catalogue: every text its windows show (message boxes, captions, labels,
// tooltips, status texts), named by entry number and held in three languages.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/catalogue_table.h"
#include "catalogue/entries.h"
#include "catalogue/system_language.h"

namespace orvexa {

class CMultiLangSupp {
  public:
    // Detects the system language through lookupEnvironment, which is only used here.
    explicit CMultiLangSupp(const EnvironmentLookup& lookupEnvironment = ReadProcessEnvironment);

    // The text of an entry in the active language; null for an id outside 0 to 266.
    [[nodiscard]] const char16_t* GetText(std::int32_t id) const;
    [[nodiscard]] const char16_t* GetText(Entry entry) const { return GetText(EntryNumber(entry)); }
    // The same as a string, empty where the catalogue has no text.
    [[nodiscard]] std::u16string Text(Entry entry) const;
    // The text of an entry in the given language; null for an unknown entry or language.
    [[nodiscard]] const char16_t* GetTextIn(std::int32_t id, std::int32_t language) const;

    [[nodiscard]] std::int32_t ActiveLanguage() const { return activeLanguage_; }
    // The system's language, kept for when the Chinese texts are shown.
    [[nodiscard]] std::int32_t DetectedLanguage() const { return detectedLanguage_; }

  private:
    void DetectLanguage(const EnvironmentLookup& lookupEnvironment);

    std::int32_t activeLanguage_ = kLanguageEnglish;
    std::int32_t detectedLanguage_ = kLanguageEnglish;
};

// The program's one catalogue, built on first use so that no other static object can reach it
// before it exists. Building it also sets the C runtime's character-type locale from the
// environment, so only the program itself should call this.
CMultiLangSupp& Catalogue();

}  // namespace orvexa
