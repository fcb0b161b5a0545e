#include "catalogue/multi_lang_supp.h"

#include <clocale>

namespace orvexa {
namespace {

CMultiLangSupp MakeProgramCatalogue() {
    CMultiLangSupp catalogue(ReadProcessEnvironment);
    // Later conversions between wide and narrow text use the code page of the user's locale.
    std::setlocale(LC_CTYPE, "");
    return catalogue;
}

}  // namespace

CMultiLangSupp::CMultiLangSupp(const EnvironmentLookup& lookupEnvironment) {
    DetectLanguage(lookupEnvironment);
}

const char16_t* CMultiLangSupp::GetText(std::int32_t id) const {
    return GetTextIn(id, activeLanguage_);
}

std::u16string CMultiLangSupp::Text(Entry entry) const {
    const char16_t* text = GetText(entry);
    return text != nullptr ? std::u16string(text) : std::u16string();
}

const char16_t* CMultiLangSupp::GetTextIn(std::int32_t id, std::int32_t language) const {
    if (id < 0 || id >= kCatalogueEntryCount || language < 0 ||
        language >= kCatalogueLanguageCount) {
        return nullptr;
    }
    return kCatalogueTable[id * kCatalogueLanguageCount + language];
}

void CMultiLangSupp::DetectLanguage(const EnvironmentLookup& lookupEnvironment) {
    detectedLanguage_ = LanguageIndexFromLangId(GetSystemDefaultLangId(lookupEnvironment));
    // The Chinese texts are carried but not shown yet: whatever the system, texts are English.
    activeLanguage_ = kLanguageEnglish;
}

CMultiLangSupp& Catalogue() {
    static CMultiLangSupp catalogue = MakeProgramCatalogue();
    return catalogue;
}

}  // namespace orvexa
