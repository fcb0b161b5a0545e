/*
 * Checks that ParseBiosIdentity finds the version text after a recognised tag following "VGA
 * BIOS", and separately whether the image carries the "-F" fan mark. Each case pads its text into
 * a fixed image so that every tag has room after it; the last test shows a tag without that room
 * is not searched.
 */
#include "gpu/bios_tag.h"

#include <gtest/gtest.h>

#include <string>

namespace orvexa {
namespace {

struct TagCase {
    const char* name;
    std::string image;
    std::string version;
    bool fanRegisterShift;
};

// 64 bytes of 0xFF with the text at offset 8, so a case text must fit in 56 bytes; the trailing
// filler leaves room after every tag.
std::vector<std::uint8_t> Padded(const std::string& text) {
    std::vector<std::uint8_t> bytes(64, 0xFF);
    std::copy(text.begin(), text.end(), bytes.begin() + 8);
    return bytes;
}

class BiosTagTable : public ::testing::TestWithParam<TagCase> {};

TEST_P(BiosTagTable, FindsTheVersionAndTheFanMark) {
    const TagCase& c = GetParam();
    const BiosIdentity identity = ParseBiosIdentity(Padded(c.image));
    EXPECT_EQ(identity.version, c.version);
    EXPECT_EQ(identity.fanRegisterShift, c.fanRegisterShift);
}

// The version ends at a space or before the mark, except after TB, where the mark is counted from
// the tag's end and "1.0-" keeps its dash. The first character after TB is always skipped, a
// letter after TA is skipped, and the V tag wins although a QA tag comes first in the image. The
// fan mark is found even with no tag, as in "xxV1.07-F".
INSTANTIATE_TEST_SUITE_P(
    Images, BiosTagTable,
    ::testing::Values(TagCase{"PlainV", "VGA BIOS V1.02 build", "1.02", false},
                      TagCase{"VWithFanMark", "VGA BIOS V1.05-F", "1.05", true},
                      TagCase{"TAWithDigit", "VGA BIOS TA1234", "1234", false},
                      TagCase{"TAWithLetterSkipsIt", "VGA BIOS TAx1234", "1234", false},
                      TagCase{"TBAlwaysSkipsOne", "VGA BIOS TB_0042", "0042", false},
                      TagCase{"TBFanMarkCountsFromTagEnd", "VGA BIOS TB_1.0-F", "1.0-", true},
                      TagCase{"LaterTag", "VGA BIOS PE7.7a", "7.7a", false},
                      TagCase{"FirstTagInListWins", "VGA BIOS QA2222 VGA BIOS V1111", "1111",
                              false},
                      TagCase{"UntaggedFanMark", "xxV1.07-F", "", true},
                      TagCase{"Nothing", "no tag at all", "", false}),
    [](const ::testing::TestParamInfo<TagCase>& param) { return param.param.name; });

TEST(BiosTag, TagTooCloseToTheEndIsNotSearched) {
    // Without the padding the image ends right after the version, so the tag is too near the end
    // and the version stays empty.
    const std::string text = "VGA BIOS V1.02";  // no room for the version and the mark after it
    const std::vector<std::uint8_t> image(text.begin(), text.end());
    EXPECT_EQ(ParseBiosIdentity(image).version, "");
}

}  // namespace
}  // namespace orvexa
