/*
 * Checks that DeriveModelFlags turns a device id and a subsystem id into the expected set of model
 * flags. Each case builds its expected flags from a list of member pointers. A local equality
 * compares every listed field, and each case's name becomes its test name. A separate test checks
 * which models use port ids for their on-card controllers.
 */
#include "gpu/model_flags.h"

#include <gtest/gtest.h>

namespace orvexa {
namespace {

// One row of the table: the test name, the two ids passed in, and the flags they must yield.
struct FlagCase {
    const char* name;
    std::uint16_t deviceId;
    std::uint32_t subsystemId;
    ModelFlags expected;
};

// Starts from a default-constructed ModelFlags and sets each listed member to true. An empty list
// therefore expects the default flags.
ModelFlags Flags(std::initializer_list<bool ModelFlags::*> set) {
    ModelFlags flags;
    for (bool ModelFlags::*flag : set) {
        flags.*flag = true;
    }
    return flags;
}

// Compares the nine named fields one by one. A field added to ModelFlags is not compared unless it
// is added here too.
bool operator==(const ModelFlags& a, const ModelFlags& b) {
    return a.legacyA == b.legacyA && a.supportedCard == b.supportedCard &&
           a.card0E22 == b.card0E22 && a.boostFamily1 == b.boostFamily1 &&
           a.boostFamily2 == b.boostFamily2 && a.boostFamily3 == b.boostFamily3 &&
           a.boostFamily4 == b.boostFamily4 && a.offsetClock == b.offsetClock &&
           a.boardVariantY == b.boardVariantY;
}

// The parameter is the whole case, so one test body serves every row.
class ModelFlagsTable : public ::testing::TestWithParam<FlagCase> {};

// Each row checks the full flag set at once, so a flag set by mistake fails the row just as a
// missing one does.
TEST_P(ModelFlagsTable, DerivesTheFlagsOfTheDeviceAndSubsystem) {
    const FlagCase& c = GetParam();
    EXPECT_TRUE(DeriveModelFlags(c.deviceId, c.subsystemId) == c.expected);
}

// The name lambda turns each case's name into its test name, so every name must be unique and a
// valid gtest identifier. The rows also fix two rules. Board variant Y follows the exact subsystem
// id: 0x1B82 with subsystem 0 lacks it, and a subsystem one hex digit off lacks it too. The
// "Unknown" device 0x1234 gets variant Y alone, with no supportedCard.
INSTANTIATE_TEST_SUITE_P(
    Devices, ModelFlagsTable,
    ::testing::Values(FlagCase{"LegacyA", 0x05E2, 0, Flags({&ModelFlags::legacyA})},
                      FlagCase{"LegacyANotSupported", 0x0CA3, 0, Flags({&ModelFlags::legacyA})},
                      FlagCase{"Card0E22", 0x0E22, 0,
                               Flags({&ModelFlags::supportedCard, &ModelFlags::card0E22})},
                      FlagCase{"OlderSupported", 0x0DE0, 0, Flags({&ModelFlags::supportedCard})},
                      FlagCase{"Boost1", 0x1180, 0,
                               Flags({&ModelFlags::supportedCard, &ModelFlags::boostFamily1})},
                      FlagCase{"Boost2", 0x11C8, 0,
                               Flags({&ModelFlags::supportedCard, &ModelFlags::boostFamily2})},
                      FlagCase{"Boost3", 0x1184, 0,
                               Flags({&ModelFlags::supportedCard, &ModelFlags::boostFamily3})},
                      FlagCase{"Boost4", 0x13C2, 0,
                               Flags({&ModelFlags::supportedCard, &ModelFlags::boostFamily4})},
                      FlagCase{"OffsetClock", 0x1B82, 0,
                               Flags({&ModelFlags::supportedCard, &ModelFlags::offsetClock})},
                      FlagCase{"BoardVariantY", 0x1B82, 0xA0161B4C,
                               Flags({&ModelFlags::supportedCard, &ModelFlags::offsetClock,
                                      &ModelFlags::boardVariantY})},
                      FlagCase{"OtherVendorIsNotVariantY", 0x1B82, 0xA0161B4D,
                               Flags({&ModelFlags::supportedCard, &ModelFlags::offsetClock})},
                      FlagCase{"OtherBoardIsNotVariantY", 0x1B82, 0xA01C1B4C,
                               Flags({&ModelFlags::supportedCard, &ModelFlags::offsetClock})},
                      FlagCase{"Unknown", 0x1234, 0xA0161B4C, Flags({&ModelFlags::boardVariantY})}),
    [](const ::testing::TestParamInfo<FlagCase>& param) { return param.param.name; });

// Only three devices are checked here: the boostFamily4 and offsetClock devices use port ids, and
// the card0E22 device does not.
TEST(ModelFlags, PortIdControllersOnBoostAndOffsetClockCardsOnly) {
    EXPECT_TRUE(DeriveModelFlags(0x13C2, 0).UsesPortIdForOnCardControllers());
    EXPECT_TRUE(DeriveModelFlags(0x1B82, 0).UsesPortIdForOnCardControllers());
    EXPECT_FALSE(DeriveModelFlags(0x0E22, 0).UsesPortIdForOnCardControllers());
}

}  // namespace
}  // namespace orvexa
