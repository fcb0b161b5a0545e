// Checks over the whole table of texts: what a wrong edit of one row would break.
#include "catalogue/catalogue_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/multi_lang_supp.h"
#include "fake_environment.h"

namespace orvexa {
namespace {

using test::FakeEnvironment;
using test::LookupIn;

// Length of the printf conversion that `text` starts with (at its '%'), 0 when the percent sign
// starts no conversion and is plain text, as in "(around 130%)".
std::size_t ConversionLength(std::u16string_view text) {
    // Starts at 1 to step over the '%' itself, then follows printf's order: flags, width,
    // precision, length modifiers, conversion letter.
    std::size_t position = 1;
    const auto skipAny = [&](std::u16string_view characters) {
        while (position < text.size() &&
               characters.find(text[position]) != std::u16string_view::npos) {
            ++position;
        }
    };
    // Worked example "%-5.2lf": the flag '-' moves position to 2, width "5" to 3, '.' to 4,
    // precision "2" to 5, length "l" to 6, and the letter 'f' at 6 gives a length of 7.
    skipAny(u"-+ #0");
    skipAny(u"0123456789*");
    if (position < text.size() && text[position] == u'.') {
        ++position;
        skipAny(u"0123456789*");
    }
    skipAny(u"hlLjzt");
    const std::u16string_view conversions = u"diouxXeEfFgGaAcspn";
    // Without a conversion letter the percent sign is plain text: in "130%) in" the ')' matches no
    // step, and in "20%" at the end of a text position already equals the size.
    if (position < text.size() && conversions.find(text[position]) != std::u16string_view::npos) {
        return position + 1;
    }
    return 0;
}

// The printf conversions of a text in order, e.g. {"%d", "%d"}.
std::vector<std::u16string> PrintfConversions(std::u16string_view text) {
    std::vector<std::u16string> conversions;
    std::size_t start = text.find(u'%');
    while (start != std::u16string_view::npos) {
        std::size_t next = start + 1;
        // "%%" prints one percent sign, so both characters are skipped; otherwise the second '%'
        // would be read as starting a conversion. In "100%% at %-5.2lf" only "%-5.2lf" is
        // collected.
        if (next < text.size() && text[next] == u'%') {
            ++next;
        } else if (const std::size_t length = ConversionLength(text.substr(start)); length > 0) {
            conversions.emplace_back(text.substr(start, length));
            next = start + length;
        }
        // When the length is 0, next stays at start + 1, so the search goes on just after the lone
        // percent sign.
        start = text.find(u'%', next);
    }
    return conversions;
}

// Mixes real catalogue texts with edge cases: flags, precision and a length modifier together, an
// escaped "%%", and percent signs that are plain text.
TEST(CatalogueTable, PrintfConversionsAreReadAsPrintfReadsThem) {
    struct Case {
        std::u16string_view text;
        std::vector<std::u16string> conversions;
    };
    const Case cases[] = {
        {u"Normal fan speed %d, and now speed is %d,Ok.", {u"%d", u"%d"}},
        {u"auto updated after %ds.", {u"%d"}},
        {u"Are you sure to flash '%s'?", {u"%s"}},
        {u"100%% at %-5.2lf", {u"%-5.2lf"}},
        {u"maximum(around 130%) in", {}},
        {u"FAN1          20%", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintfConversions(c.text), c.conversions)
            << testing::PrintToString(std::u16string(c.text));
    }
}

// Every entry needs a non-null text in all three languages, and each translation must hold the
// same conversions in the same order as the English. Otherwise one set of arguments would not fit
// the printf format of each of the three texts.
TEST(CatalogueTable, EveryEntryHasThreeTextsWithTheSamePrintfConversions) {
    const FakeEnvironment noLocale;
    const CMultiLangSupp catalogue(LookupIn(noLocale));
    for (std::int32_t id = 0; id < kCatalogueEntryCount; ++id) {
        SCOPED_TRACE(id);
        const char16_t* english = catalogue.GetTextIn(id, kLanguageEnglish);
        const char16_t* simplified = catalogue.GetTextIn(id, kLanguageSimplifiedChinese);
        const char16_t* traditional = catalogue.GetTextIn(id, kLanguageTraditionalChinese);
        ASSERT_NE(english, nullptr);
        ASSERT_NE(simplified, nullptr);
        ASSERT_NE(traditional, nullptr);
        EXPECT_EQ(PrintfConversions(simplified), PrintfConversions(english));
        EXPECT_EQ(PrintfConversions(traditional), PrintfConversions(english));
    }
}

TEST(CatalogueTable, EmptyEntriesAreEmptyInEveryLanguage) {
    const FakeEnvironment noLocale;
    const CMultiLangSupp catalogue(LookupIn(noLocale));
    for (std::int32_t id = 0; id < kCatalogueEntryCount; ++id) {
        // Only entries 119 through 123 are empty, and they are empty in every language. Any other
        // empty text fails, and so does text in one of these five.
        const bool keptEmpty = id >= 119 && id <= 123;
        for (std::int32_t language = 0; language < kCatalogueLanguageCount; ++language) {
            EXPECT_EQ(std::u16string_view(catalogue.GetTextIn(id, language)).empty(), keptEmpty)
                << "entry " << id << ", language " << language;
        }
    }
}

// Compares whole texts, so the leading space of entry 27, the line breaks, the typographic quotes
// of entry 160 and the degree signs must all stay exactly as they are.
TEST(CatalogueTable, EnglishTextsKeepTheirExactWording) {
    const FakeEnvironment noLocale;
    const CMultiLangSupp catalogue(LookupIn(noLocale));
    struct Case {
        std::int32_t id;
        std::u16string_view text;
    };
    const Case cases[] = {
        {2,
         u"Initiate hardware failed!\nPlease confirm NVidia driver has been installed "
         u"correctly!"},
        {27, u" 3.3v Voltage"},
        {60,
         u"The changes may cause system unsteadily or hardware failure.\nOperator will take "
         u"the consequences of the changes.\nDo you continue?"},
        {113, u"New version has been downloaded. Lumora will be auto updated after %ds."},
        {160,
         u"Fan speed can be chosen between “Auto” or “Manual” mode. \nWhen Auto Mode is "
         u"chosen, fan speed will be adjusted automatically based on graphics card’s power "
         u"consumption. \nWhen Manual Mode is chosen, fan speed can be adjusted manually "
         u"based on user’s preference.\nThis feature is only available when the graphics "
         u"card supports “Smart Fan”, otherwise this option will be blanked."},
        {191, u"°C"},
        {264, u"TEMPERATURE TARGET (°C)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(catalogue.GetTextIn(c.id, kLanguageEnglish)),
                  std::u16string(c.text))
            << "entry " << c.id;
    }
}

}  // namespace
}  // namespace orvexa
