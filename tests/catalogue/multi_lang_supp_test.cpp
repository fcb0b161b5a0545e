#include "catalogue/multi_lang_supp.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

#include "fake_environment.h"

namespace orvexa {
namespace {

using test::FakeEnvironment;
using test::LookupIn;

TEST(CMultiLangSupp, GetTextAnswersInsideTheEntryRangeAndNullOutside) {
    const FakeEnvironment english{{"LANG", "en_US.UTF-8"}};
    const CMultiLangSupp catalogue(LookupIn(english));
    struct Case {
        std::int32_t id;
        const char16_t* text;  // null where no text is expected
    };
    const Case cases[] = {
        {kMsgAppName, u"Orvexa"},
        {266, u"Speed(%)"},
        {120, u""},
        {267, nullptr},
        {-1, nullptr},
        {std::numeric_limits<std::int32_t>::max(), nullptr},
        {std::numeric_limits<std::int32_t>::min(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const char16_t* text = catalogue.GetText(c.id);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr);
        } else {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::u16string(text), c.text);
        }
    }
}

TEST(CMultiLangSupp, GetTextInRejectsUnknownLanguages) {
    const FakeEnvironment english{{"LANG", "en_US.UTF-8"}};
    const CMultiLangSupp catalogue(LookupIn(english));
    EXPECT_EQ(catalogue.GetTextIn(kMsgAppName, -1), nullptr);
    EXPECT_EQ(catalogue.GetTextIn(kMsgAppName, kCatalogueLanguageCount), nullptr);
    EXPECT_EQ(catalogue.GetTextIn(kCatalogueEntryCount, kLanguageEnglish), nullptr);
}

TEST(CMultiLangSupp, ChineseSystemsAreDetectedButStillReadEnglish) {
    struct Case {
        FakeEnvironment environment;
        std::int32_t detectedLanguage;
    };
    const Case cases[] = {
        {{{"LANG", "zh_CN.UTF-8"}}, kLanguageSimplifiedChinese},
        {{{"LC_ALL", "zh_TW.UTF-8"}}, kLanguageTraditionalChinese},
        {{{"LC_MESSAGES", "zh_HK.BIG5-HKSCS"}}, kLanguageTraditionalChinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.begin()->second);
        const CMultiLangSupp catalogue(LookupIn(c.environment));
        EXPECT_EQ(catalogue.DetectedLanguage(), c.detectedLanguage);
        EXPECT_EQ(catalogue.ActiveLanguage(), kLanguageEnglish);
        EXPECT_EQ(std::u16string(catalogue.GetText(kMsgHardwareSettingsApplied)),
                  u"Hardware settings applied!");
        for (std::int32_t id = 0; id < kCatalogueEntryCount; ++id) {
            EXPECT_EQ(catalogue.GetText(id), catalogue.GetTextIn(id, kLanguageEnglish)) << id;
        }
    }
}

TEST(CMultiLangSupp, ProgramCatalogueIsOneEnglishInstance) {
    // Building the program's catalogue sets LC_CTYPE from the environment; put it back after.
    const std::string savedCharacterLocale = std::setlocale(LC_CTYPE, nullptr);
    CMultiLangSupp& catalogue = Catalogue();
    EXPECT_EQ(&catalogue, &Catalogue());
    EXPECT_EQ(catalogue.ActiveLanguage(), kLanguageEnglish);
    EXPECT_EQ(std::u16string(catalogue.GetText(kMsgAppName)), u"Orvexa");
    std::setlocale(LC_CTYPE, savedCharacterLocale.c_str());
}

}  // namespace
}  // namespace orvexa
