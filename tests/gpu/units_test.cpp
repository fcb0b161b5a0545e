#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "gpu/identity_display.h"
#include "gpu/vid_table.h"

namespace orvexa {
namespace {

TEST(DriverVersionText, PointBeforeTheLastTwoDigits) {
    EXPECT_EQ(FormatDriverVersion(41071), "410.71");
    EXPECT_EQ(FormatDriverVersion(38578), "385.78");
    EXPECT_EQ(FormatDriverVersion(5), "0.05");
}

TEST(VidTable, CodesAndMillivolts) {
    EXPECT_EQ(VidToMillivolts(0), 450.0);
    EXPECT_EQ(VidToMillivolts(127), 2037.5);
    EXPECT_FALSE(VidToMillivolts(128));
    EXPECT_FALSE(VidToMillivolts(-1));
    EXPECT_EQ(MillivoltsToVid(1000.0), 44);
    EXPECT_EQ(MillivoltsToVid(1006.0), 44);  // the first code within half a step wins
    EXPECT_EQ(MillivoltsToVid(1007.0), 45);
    EXPECT_FALSE(MillivoltsToVid(400.0));
    EXPECT_FALSE(MillivoltsToVid(2050.0));
}

// The VID table's lookup from millivolts: the first code within half a step (6.25 mV).
TEST(VidTable, NearestCodeBoundaries) {
    struct Case {
        double millivolts;
        std::optional<int> code;
    };
    const Case cases[] = {
        {443.74, std::nullopt},
        {443.75, 0},
        {450.0, 0},
        {456.24, 0},
        {456.25, 0},  // exactly half a step from both codes: the first wins
        {456.26, 1},
        {462.4, 1},
        {1250.0, 64},
        {2037.5, 127},
        {2043.75, 127},
        {2043.76, std::nullopt},  // above the last code
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MillivoltsToVid(c.millivolts), c.code) << c.millivolts;
    }
}

// The settings file's whole millivolts: (mV - 450) / 12.5 with the fraction cut toward zero.
TEST(VidTable, SettingsFileCodeBoundaries) {
    struct Case {
        std::int32_t millivolts;
        std::optional<int> code;
    };
    const Case cases[] = {
        {std::numeric_limits<std::int32_t>::min(), std::nullopt},
        {-5, std::nullopt},
        {437, std::nullopt},
        {438, 0},  // -0.96 cut toward zero
        {450, 0},
        {456, 0},
        {462, 0},  // below code 1's 462.5 mV
        {463, 1},
        {1000, 44},
        {1250, 64},
        {2037, 126},
        {2038, 127},
        {2049, 127},
        {2050, std::nullopt},  // code 128: above the last code
        {3650, std::nullopt},  // code 256: never wrapped into a byte
        {std::numeric_limits<std::int32_t>::max(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WholeMillivoltsToVid(c.millivolts), c.code) << c.millivolts;
    }
}

TEST(VidTable, WholeMillivoltsOfACodeCutTheHalf) {
    EXPECT_EQ(VidToWholeMillivolts(0), 450);
    EXPECT_EQ(VidToWholeMillivolts(1), 462);
    EXPECT_EQ(VidToWholeMillivolts(44), 1000);
    EXPECT_EQ(VidToWholeMillivolts(127), 2037);
    EXPECT_FALSE(VidToWholeMillivolts(128));
    EXPECT_FALSE(VidToWholeMillivolts(-1));
    // A file written from an odd code reads back one code lower: the file keeps whole millivolts.
    EXPECT_EQ(WholeMillivoltsToVid(*VidToWholeMillivolts(45)), 44);
    EXPECT_EQ(WholeMillivoltsToVid(*VidToWholeMillivolts(46)), 46);
}

}  // namespace
}  // namespace orvexa
