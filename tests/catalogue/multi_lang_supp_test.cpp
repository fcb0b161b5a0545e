/*
 * Tests the text catalogue: how GetText and GetTextIn answer ids and languages inside and outside
 * their ranges, whether each named Entry reaches the row its name says, which language the locale
 * variables select, and the program-wide Catalogue() instance. Each test except the last builds
 * its catalogue over a FakeEnvironment through LookupIn, so the locale comes from a map and not
 * from the process. The map is declared before the catalogue and so outlives it, as the lookup
 * requires.
 */
#include "catalogue/multi_lang_supp.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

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
    // Entry 120 is one of the empty rows: it gives a non-null pointer to an empty text, which is
    // not the same as null. 266 answers and 267 does not; -1 and both int32 extremes give null for
    // ids of either sign.
    const Case cases[] = {
        {EntryNumber(Entry::AppName), u"Orvexa"},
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
        // Pointers are compared only where null is expected. Elsewhere ASSERT_NE stops the case
        // first, because a null pointer cannot build a u16string.
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr);
        } else {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::u16string(text), c.text);
        }
    }
}

// A named entry that points at the wrong row shows the wrong message everywhere it is used.
TEST(CMultiLangSupp, EveryNamedEntryIsTheTextItsNameSays) {
    const FakeEnvironment english{{"LANG", "en_US.UTF-8"}};
    const CMultiLangSupp catalogue(LookupIn(english));
    struct Case {
        Entry entry;
        std::u16string_view start;
    };
    const Case cases[] = {
        {Entry::AppName, u"Orvexa"},
        {Entry::HardwareInitFailed, u"Initiate hardware failed!"},
        {Entry::HardwareSettingsApplied, u"Hardware settings applied!"},
        {Entry::OverclockingApplyFailed, u"Overclocking apply failed!"},
        {Entry::UnsupportedSystem, u"Sorry! Lumora 2.0.1.6HD does not support current OS!"},
        {Entry::ApplyCanceled, u"Applying hardware settings canceled!"},
        {Entry::ApplyConfirmation, u"The changes may cause system unsteadily"},
        {Entry::OriginalPassword, u"Original password"},
        {Entry::PleaseInputPassword, u"Please input password:"},
        {Entry::PasswordError, u"Password error!"},
        {Entry::PasswordsDiffer, u"New password and confirmed password are different!"},
        {Entry::CoreVoltageConfirmation, u"Adjusting core voltage may result in system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EntryNumber(c.entry));
        // Only the start of each text is compared, so the long confirmation texts need not be
        // repeated here in full.
        EXPECT_TRUE(catalogue.Text(c.entry).starts_with(c.start));
    }
}

TEST(CMultiLangSupp, GetTextInRejectsUnknownLanguages) {
    const FakeEnvironment english{{"LANG", "en_US.UTF-8"}};
    const CMultiLangSupp catalogue(LookupIn(english));
    // Tests the language bounds -1 and kCatalogueLanguageCount, then the entry bound
    // kCatalogueEntryCount with a valid language.
    EXPECT_EQ(catalogue.GetTextIn(EntryNumber(Entry::AppName), -1), nullptr);
    EXPECT_EQ(catalogue.GetTextIn(EntryNumber(Entry::AppName), kCatalogueLanguageCount), nullptr);
    EXPECT_EQ(catalogue.GetTextIn(kCatalogueEntryCount, kLanguageEnglish), nullptr);
}

TEST(CMultiLangSupp, ChineseSystemsAreDetectedButStillReadEnglish) {
    struct Case {
        FakeEnvironment environment;
        std::int32_t detectedLanguage;
    };
    // Each of LANG, LC_ALL and LC_MESSAGES is enough on its own. zh_CN gives simplified Chinese,
    // while zh_TW and zh_HK give traditional, whatever the encoding suffix.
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
        EXPECT_EQ(std::u16string(catalogue.GetText(Entry::HardwareSettingsApplied)),
                  u"Hardware settings applied!");
        for (std::int32_t id = 0; id < kCatalogueEntryCount; ++id) {
            // Pointers are compared, not texts, so GetText must return the English row's own
            // storage for every id.
            EXPECT_EQ(catalogue.GetText(id), catalogue.GetTextIn(id, kLanguageEnglish)) << id;
        }
    }
}

TEST(CMultiLangSupp, ProgramCatalogueIsOneEnglishInstance) {
    // Building the program's catalogue sets LC_CTYPE from the environment; put it back after.
    const std::string savedCharacterLocale = std::setlocale(LC_CTYPE, nullptr);
    CMultiLangSupp& catalogue = Catalogue();
    // The same address on two calls shows that Catalogue() returns one shared instance and does
    // not build a new one.
    EXPECT_EQ(&catalogue, &Catalogue());
    EXPECT_EQ(catalogue.ActiveLanguage(), kLanguageEnglish);
    EXPECT_EQ(std::u16string(catalogue.GetText(Entry::AppName)), u"Orvexa");
    // Restores LC_CTYPE so that later tests in the same process see the locale they started with.
    std::setlocale(LC_CTYPE, savedCharacterLocale.c_str());
}

}  // namespace
}  // namespace orvexa
