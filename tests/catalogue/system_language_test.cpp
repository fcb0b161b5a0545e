/*
 * Checks how a locale string becomes a language id and that id a catalogue language, then which
 * environment variable supplies the locale for the system default. Each row is one case, traced by
 * its locale or description so that a failure names the row.
 */
#include "catalogue/system_language.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "catalogue/catalogue_table.h"
#include "fake_environment.h"

namespace orvexa {
namespace {

using test::FakeEnvironment;
using test::LookupIn;

// Only language and territory count: the codeset after the dot and the modifier after the at sign
// change nothing, so "zh_CN.GB18030@stroke" gives the same id as "zh_CN". Bare "zh" means the PRC,
// an unknown territory such as "zh_XX" falls back to US English, and "zhx_TW" shows the language
// must be exactly "zh". Singapore maps to traditional Chinese here.
TEST(SystemLanguage, LocaleNamesMapToLanguageIdAndCatalogueLanguage) {
    struct Case {
        std::string_view locale;
        std::uint16_t langId;
        std::int32_t language;
    };
    const Case cases[] = {
        {"zh_TW.UTF-8", kLangIdChineseTaiwan, kLanguageTraditionalChinese},
        {"zh_TW@radical", kLangIdChineseTaiwan, kLanguageTraditionalChinese},
        {"zh_HK.BIG5-HKSCS", kLangIdChineseHongKong, kLanguageTraditionalChinese},
        {"zh_SG.GBK", kLangIdChineseSingapore, kLanguageTraditionalChinese},
        {"zh_MO", kLangIdChineseMacao, kLanguageTraditionalChinese},
        {"zh_CN.GB18030@stroke", kLangIdChinesePrc, kLanguageSimplifiedChinese},
        {"zh_CN", kLangIdChinesePrc, kLanguageSimplifiedChinese},
        {"zh", kLangIdChinesePrc, kLanguageSimplifiedChinese},
        {"zh.UTF-8", kLangIdChinesePrc, kLanguageSimplifiedChinese},
        {"zh_XX.UTF-8", kLangIdEnglishUnitedStates, kLanguageEnglish},
        {"zhx_TW", kLangIdEnglishUnitedStates, kLanguageEnglish},
        {"en_US.UTF-8", kLangIdEnglishUnitedStates, kLanguageEnglish},
        {"de_DE@euro", kLangIdEnglishUnitedStates, kLanguageEnglish},
        {"C.UTF-8", kLangIdEnglishUnitedStates, kLanguageEnglish},
        {"POSIX", kLangIdEnglishUnitedStates, kLanguageEnglish},
        {"", kLangIdEnglishUnitedStates, kLanguageEnglish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Both steps are checked per row: the catalogue language is derived from the id just
        // computed, not from the expected id.
        const std::uint16_t langId = LanguageIdFromLocale(c.locale);
        EXPECT_EQ(langId, c.langId);
        EXPECT_EQ(LanguageIndexFromLangId(langId), c.language);
    }
}

// Precedence depends only on emptiness: a "C" LC_ALL beats a Chinese LANG, empty LC_ALL and
// LC_MESSAGES fall through to LANG, and LC_CTYPE is never consulted.
TEST(SystemLanguage, FirstNonEmptyOfLcAllLcMessagesAndLangDecides) {
    struct Case {
        const char* description;
        FakeEnvironment environment;
        std::uint16_t langId;
    };
    const Case cases[] = {
        {"nothing set", {}, kLangIdEnglishUnitedStates},
        {"only LANG", {{"LANG", "zh_TW.UTF-8"}}, kLangIdChineseTaiwan},
        {"LC_MESSAGES over LANG",
         {{"LC_MESSAGES", "zh_HK.UTF-8"}, {"LANG", "zh_CN.UTF-8"}},
         kLangIdChineseHongKong},
        {"LC_ALL over the others",
         {{"LC_ALL", "zh_CN.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "en_US.UTF-8"}},
         kLangIdChinesePrc},
        {"an English LC_ALL still wins",
         {{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}},
         kLangIdEnglishUnitedStates},
        {"empty values are skipped",
         {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "zh_MO.UTF-8"}},
         kLangIdChineseMacao},
        {"other categories do not count",
         {{"LC_CTYPE", "zh_CN.UTF-8"}},
         kLangIdEnglishUnitedStates},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(GetSystemDefaultLangId(LookupIn(c.environment)), c.langId);
    }
}

}  // namespace
}  // namespace orvexa
