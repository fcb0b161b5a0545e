#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvexa
