/*
 * Turns the process's locale variables into a Windows-style language id, and that id into a
 * catalogue column. GetSystemDefaultLangId takes the first non-empty variable,
 * LanguageIdFromLocale drops codeset and modifier and matches the Chinese territories, and
 * LanguageIndexFromLangId maps the id to English, Simplified or Traditional.
 */
#include "catalogue/system_language.h"

#include <array>
#include <cstdlib>

#include "catalogue/catalogue_table.h"

namespace orvexa {
namespace {

struct ChineseTerritory {
    std::string_view territory;
    std::uint16_t langId;
};

// Territories are compared as exact, case-sensitive text, so "zh_cn" or an unlisted territory such
// as "zh_US" reports US English.
constexpr std::array<ChineseTerritory, 6> kChineseTerritories{{
    {"", kLangIdChinesePrc},  // a bare "zh" names the Chinese of the PRC
    {"CN", kLangIdChinesePrc},
    {"TW", kLangIdChineseTaiwan},
    {"HK", kLangIdChineseHongKong},
    {"SG", kLangIdChineseSingapore},
    {"MO", kLangIdChineseMacao},
}};

constexpr std::array<const char*, 3> kLocaleVariablesByPrecedence{"LC_ALL", "LC_MESSAGES", "LANG"};

// The codeset and the modifier do not change the language, so only language_TERRITORY counts.
std::string_view LanguageAndTerritory(std::string_view locale) {
    // With no '.' or '@', find_first_of gives npos and substr keeps the whole name;
    // "zh_TW.UTF-8@x" becomes "zh_TW".
    return locale.substr(0, locale.find_first_of(".@"));
}

}  // namespace

const char* ReadProcessEnvironment(const char* name) {
    return std::getenv(name);
}

std::uint16_t LanguageIdFromLocale(std::string_view locale) {
    const std::string_view name = LanguageAndTerritory(locale);
    const std::size_t separator = name.find('_');
    // With no '_', substr(0, npos) is the whole name, so a bare "zh" passes while "zho" does not.
    if (name.substr(0, separator) != "zh") {
        return kLangIdEnglishUnitedStates;
    }
    const std::string_view territory =
        separator == std::string_view::npos ? std::string_view{} : name.substr(separator + 1);
    for (const ChineseTerritory& entry : kChineseTerritories) {
        if (entry.territory == territory) {
            return entry.langId;
        }
    }
    return kLangIdEnglishUnitedStates;
}

std::uint16_t GetSystemDefaultLangId(const EnvironmentLookup& lookupEnvironment) {
    for (const char* variable : kLocaleVariablesByPrecedence) {
        const char* locale = lookupEnvironment(variable);
        // A variable that is set but empty is skipped like an unset one, so LANG still counts
        // under an empty LC_ALL.
        if (locale != nullptr && *locale != '\0') {
            return LanguageIdFromLocale(locale);
        }
    }
    return kLangIdEnglishUnitedStates;
}

std::int32_t LanguageIndexFromLangId(std::uint16_t langId) {
    switch (langId) {
        // Singapore counts with the Traditional regions, as it always has in this program.
        case kLangIdChineseTaiwan:
        case kLangIdChineseHongKong:
        case kLangIdChineseSingapore:
        case kLangIdChineseMacao:
            return kLanguageTraditionalChinese;
        case kLangIdChinesePrc:
            return kLanguageSimplifiedChinese;
        default:
            return kLanguageEnglish;
    }
}

}  // namespace orvexa
