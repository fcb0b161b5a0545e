/*
 * Checks two pure layout helpers with fixed expected rectangles, so any change to margins or
 * offsets shows up here. PlacePicture takes four ButtonLook flags and two sizes and returns the
 * source and target rectangles of the picture. LayOutCaption splits a caption at its line break
 * into bands within the button, and while held it moves them by a given offset.
 */
#include "ui/button_layout.h"

#include <gtest/gtest.h>

namespace orvexa::ui {
namespace {

// One table row: its display name, the flags passed to PlacePicture, and the rectangles it must
// return.
struct PlacementCase {
    const char* name;
    ButtonLook look;
    QRectF source;
    QRectF target;
};

// Lets gtest print a row by its name rather than as raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class ButtonPicturePlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(ButtonPicturePlacement, PictureIsBlittedFromAndTo) {
    // Every row uses the sizes 40x30 and 44x34; the 40x30 and 39x29 targets of the last two rows
    // follow the first of them.
    const PicturePlacement placement = PlacePicture(GetParam().look, QSize(40, 30), QSize(44, 34));
    EXPECT_EQ(placement.source, GetParam().source) << GetParam().name;
    EXPECT_EQ(placement.target, GetParam().target) << GetParam().name;
}

// Rows with the first flag false use the whole 44x34 for both rectangles. The others differ in
// source offset (3 or 2) and target size (44x34, 45x35, 40x30 or 39x29).
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonPicturePlacement,
    testing::Values(
        PlacementCase{"unshaped", {false, true, true, true}, {0, 0, 44, 34}, {0, 0, 44, 34}},
        PlacementCase{
            "shift on press, up", {true, true, false, false}, {3, 3, 44, 33}, {0, 0, 44, 34}},
        PlacementCase{
            "shift on press, held", {true, true, true, true}, {2, 2, 44, 33}, {0, 0, 45, 35}},
        PlacementCase{
            "stretch to client", {true, false, true, true}, {0, 0, 44, 34}, {0, 0, 40, 30}},
        PlacementCase{"plain", {true, false, false, true}, {0, 0, 44, 34}, {0, 0, 39, 29}}));

TEST(ButtonCaption, OneLineIsCentredAndMovesUpLeftWhileHeld) {
    const auto up = LayOutCaption("Apply", QSize(120, 32), false, QPoint(0, 0));
    ASSERT_EQ(up.size(), 1U);
    EXPECT_EQ(up[0].text, "Apply");
    // Not held, a single line spans the full width, starting at y 1 with a height of 32 - 2 = 30.
    EXPECT_EQ(up[0].band, QRect(0, 1, 120, 30));
    const auto held = LayOutCaption("Apply", QSize(120, 32), true, QPoint(3, -2));
    ASSERT_EQ(held.size(), 1U);
    // While held, the band starts at (1, 0) and narrows to 118, then moves by the offset (3, -2).
    EXPECT_EQ(held[0].band, QRect(1 + 3, 0 - 2, 118, 30));
}

TEST(ButtonCaption, ALineBreakSplitsTheCaptionIntoAnUpperAndALowerBand) {
    // At a height of 40 the two bands overlap: the upper ends at 24 and the lower starts at 20.
    const auto lines = LayOutCaption("Fan\nAuto", QSize(120, 40), false, QPoint(0, 0));
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].text, "Fan");
    EXPECT_EQ(lines[0].band, QRect(0, 6, 120, 18));  // y 6 to 40 / 2 + 4
    EXPECT_EQ(lines[1].text, "Auto");
    EXPECT_EQ(lines[1].band, QRect(0, 20, 120, 19));  // y 20 to 39
}

TEST(ButtonCaption, OnlyTheFirst64CharactersAreShown) {
    const QString longCaption(100, QLatin1Char('x'));
    // The line break sits at index 100, past the cut, so it is dropped along with the rest of the
    // text.
    const auto lines = LayOutCaption(longCaption + "\nsecond", QSize(120, 32), false, QPoint());
    ASSERT_EQ(lines.size(), 1U) << "the line break lies beyond what is shown";
    EXPECT_EQ(lines[0].text.size(), kMaxCaptionLength);
}

}  // namespace
}  // namespace orvexa::ui
