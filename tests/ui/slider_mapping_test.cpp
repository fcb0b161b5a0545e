/*
 * Checks the slider arithmetic against a 300-pixel track: value to thumb-centre pixel and back,
 * the grip kept when a press lands on the thumb, clamping, dragging and keyboard steps. Every
 * mapping truncates toward zero instead of rounding, and the tables give the exact result next to
 * the fraction that was cut. An empty range, or a track with no travel, maps to the first centre
 * and the minimum. Moves across the whole int range must not overflow.
 */
#include "ui/slider_mapping.h"

#include <gtest/gtest.h>

#include <climits>

namespace orvexa::ui {
namespace {

// A 300-pixel slider with margins 10 and 26 and a 16-pixel thumb: 248 pixels of travel, the
// thumb centre from 18 to 266.
constexpr SliderTrack kTrack{300, 10, 26, 16};

struct MappingCase {
    SliderRange range;
    int value;
    int pixel;  // the thumb centre for the value
};

void PrintTo(const MappingCase& c, std::ostream* out) {
    *out << "value " << c.value << " of " << c.range.minimum << " to " << c.range.maximum;
}

class SliderMapping : public testing::TestWithParam<MappingCase> {};

// The pixel is 18 plus (value - minimum) * 248 / span, truncated. For 33 of 0..100 that is 81.84,
// cut to 81, so the pixel is 99.
TEST_P(SliderMapping, ValueToPixelTruncatesTheShareOfTheTravel) {
    EXPECT_EQ(ValueToPixel(kTrack, GetParam().range, GetParam().value), GetParam().pixel);
}

// For INT_MIN..INT_MAX the span is 4294967295, which does not fit in an int, yet the ends must
// still map to 18 and 266. A value of 99 in 100..200 gives 16, left of the first centre, so
// ValueToPixel does no clamping.
INSTANTIATE_TEST_SUITE_P(
    Table, SliderMapping,
    testing::Values(
        // Travel 248 from centre 18.
        MappingCase{{0, 100}, 0, 18}, MappingCase{{0, 100}, 100, 266},
        MappingCase{{0, 100}, 50, 142}, MappingCase{{0, 100}, 33, 99},  // 81.84 cut to 81
        MappingCase{{0, 3}, 1, 100},                                    // 82.67 cut to 82
        MappingCase{{0, 248}, 124, 142},  // one pixel per value: exact, not 141
        MappingCase{{-50, 50}, 0, 142},   // a range across zero
        MappingCase{{-50, 50}, -50, 18},
        MappingCase{{100, 200}, 99, 16},  // below the range: -2.48 cut toward zero to -2
        MappingCase{{7, 7}, 7, 18},       // an empty range puts the thumb at the start
        MappingCase{{INT_MIN, INT_MAX}, INT_MAX, 266},
        MappingCase{{INT_MIN, INT_MAX}, INT_MIN, 18}));

struct PixelCase {
    SliderRange range;
    int pixel;
    int value;
};

void PrintTo(const PixelCase& c, std::ostream* out) {
    *out << "pixel " << c.pixel << " for " << c.range.minimum << " to " << c.range.maximum;
}

class SliderPixel : public testing::TestWithParam<PixelCase> {};

// The value is minimum plus (pixel - 18) * span / 248, truncated toward zero. Pixel 99 gives 81 *
// 100 / 248 = 32.66, so 32. Pixel 400 gives 154, past the maximum, because no clamping happens
// here.
TEST_P(SliderPixel, PixelToValueTruncatesTheShareOfTheRange) {
    EXPECT_EQ(PixelToValue(kTrack, GetParam().range, GetParam().pixel), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, SliderPixel,
                         testing::Values(PixelCase{{0, 100}, 18, 0}, PixelCase{{0, 100}, 266, 100},
                                         PixelCase{{0, 100}, 142, 50},
                                         PixelCase{{0, 100}, 99, 32},  // 32.66 cut to 32
                                         PixelCase{{0, 248}, 142, 124},
                                         PixelCase{{-50, 50}, 19, -49},  // -49.6 toward zero
                                         PixelCase{{-10, 10}, 141, 0},   // -0.08: zero, not -1
                                         PixelCase{{7, 7}, 200, 7},
                                         PixelCase{{0, 100}, 400, 154}));  // not clamped here

TEST(SliderMapping, AWholeNumberOfPixelsIsNotCutToThePixelBelow) {
    // 15 / 22 * 22 is 14.999... in doubles: the share must be taken as 15 * 22 / 22.
    constexpr SliderTrack track{38, 0, 0, 16};
    // A span equal to the 22-pixel travel makes each value exactly one pixel, starting from centre
    // 8 (half the 16-pixel thumb).
    const SliderRange range{0, 22};
    EXPECT_EQ(ValueToPixel(track, range, 15), 8 + 15);
    EXPECT_EQ(PixelToValue(track, range, 8 + 15), 15);
}

// The span of 248 equals the travel, so negative values are included and a one-off error from
// truncation in either direction would show.
TEST(SliderMapping, WithAPixelPerValueEveryValueMapsBackToItself) {
    const SliderRange range{-124, 124};
    for (int value = range.minimum; value <= range.maximum; ++value) {
        ASSERT_EQ(PixelToValue(kTrack, range, ValueToPixel(kTrack, range, value)), value);
    }
}

TEST(SliderMapping, NoTravelGivesTheStartAndTheMinimum) {
    // The travel is 20 - 10 - 10 - 16 = -16, which must give the first centre and the minimum
    // rather than a division by zero or a negative travel.
    constexpr SliderTrack tooSmall{20, 10, 10, 16};
    EXPECT_EQ(ValueToPixel(tooSmall, {0, 100}, 50), tooSmall.FirstCentre());
    EXPECT_EQ(PixelToValue(tooSmall, {0, 100}, 30), 0);
}

struct OffsetCase {
    int press;
    int offset;
};

void PrintTo(const OffsetCase& c, std::ostream* out) {
    *out << "press at " << c.press;
}

class SliderDragOffset : public testing::TestWithParam<OffsetCase> {};

// The thumb centre is 142. A press at most 8 pixels away (half the 16-pixel thumb) keeps its
// distance as the offset: 150 gives 8 and 134 gives -8. At 151, 133 or farther the offset is 0, so
// the thumb centres under the pointer.
TEST_P(SliderDragOffset, PressNearTheThumbKeepsItsGripElseTheThumbJumps) {
    EXPECT_EQ(DragOffset(kTrack, 142, GetParam().press), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Table, SliderDragOffset,
                         testing::Values(OffsetCase{142, 0}, OffsetCase{150, 8},
                                         OffsetCase{134, -8}, OffsetCase{151, 0},
                                         OffsetCase{133, 0}, OffsetCase{20, 0}));

TEST(SliderMapping, ThumbCentreStaysBetweenTheMargins) {
    // The centre is clamped between the first centre 18 (margin 10 plus half the thumb) and the
    // last centre 266.
    EXPECT_EQ(ClampThumbCentre(kTrack, -40), 18);
    EXPECT_EQ(ClampThumbCentre(kTrack, 18), 18);
    EXPECT_EQ(ClampThumbCentre(kTrack, 200), 200);
    EXPECT_EQ(ClampThumbCentre(kTrack, 266), 266);
    EXPECT_EQ(ClampThumbCentre(kTrack, 1000), 266);
}

TEST(SliderMapping, DragKeepsTheGripAndStopsAtTheEnds) {
    const SliderRange range{0, 100};
    // Grabbed 5 pixels right of the centre of value 50: moving the pointer 62 pixels further
    // puts the centre at 204, a quarter of the travel on.
    EXPECT_EQ(DraggedPosition(kTrack, range, 50, 147 + 62, 5), 75);
    // The pointer minus the offset is clamped to 266 before mapping, so a far drag gives exactly
    // the maximum.
    EXPECT_EQ(DraggedPosition(kTrack, range, 50, 5000, 5), 100);
    EXPECT_EQ(DraggedPosition(kTrack, range, 50, -5000, 5), 0);
    // A pointer that stays on the value's own pixel keeps the value.
    EXPECT_EQ(DraggedPosition(kTrack, range, 50, 147, 5), 50);
}

struct KeyCase {
    SliderKey key;
    int position;
    int expected;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << "key " << static_cast<int>(c.key) << " at " << c.position;
}

class SliderKeys : public testing::TestWithParam<KeyCase> {};

// Range -20..80 with a page of 25: PageUp subtracts 25 and PageDown adds it, with clamping (30
// gives 5 and 55; 70 gives 80). Up and Right add one, Left and Down subtract one, and Home and End
// go to the ends.
TEST_P(SliderKeys, KeysMoveByOneOrAPageWithinTheRange) {
    EXPECT_EQ(PositionAfterKey(GetParam().key, {-20, 80}, GetParam().position, 25),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SliderKeys,
    testing::Values(KeyCase{SliderKey::PageUp, 30, 5}, KeyCase{SliderKey::PageUp, 0, -20},
                    KeyCase{SliderKey::PageDown, 30, 55}, KeyCase{SliderKey::PageDown, 70, 80},
                    KeyCase{SliderKey::End, 0, 80}, KeyCase{SliderKey::Home, 0, -20},
                    KeyCase{SliderKey::Up, 10, 11}, KeyCase{SliderKey::Right, 80, 80},
                    KeyCase{SliderKey::Left, 10, 9}, KeyCase{SliderKey::Down, -20, -20}));

// INT_MAX - 1 + 100 cannot be computed in int, so the step has to clamp to the range end instead
// of wrapping.
TEST(SliderMapping, PageMovesNearIntLimitsDoNotOverflow) {
    const SliderRange range{INT_MIN, INT_MAX};
    EXPECT_EQ(PositionAfterKey(SliderKey::PageDown, range, INT_MAX - 1, 100), INT_MAX);
    EXPECT_EQ(PositionAfterKey(SliderKey::PageUp, range, INT_MIN + 1, 100), INT_MIN);
}

}  // namespace
}  // namespace orvexa::ui
