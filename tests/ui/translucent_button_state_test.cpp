/*
 * Checks the state logic behind translucent buttons without any widget. PickButtonImage chooses
 * which of five images a hover/pressed/checked/disabled state shows, given a bitset of the images
 * that exist, and falls back to Normal when the wanted one is missing. AfterRelease computes the
 * state after the mouse button comes up inside or outside the button.
 */
#include "ui/translucent_button_state.h"

#include <gtest/gtest.h>

namespace orvexa::ui {
namespace {

// All five bits set, so every state image is present.
constexpr std::bitset<kButtonImageCount> kAllImages{0b11111};

struct ImageCase {
    TranslucentButtonState state;
    std::bitset<kButtonImageCount> present;
    ButtonImage image;
};

void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << (c.state.hover ? "hover " : "") << (c.state.pressed ? "pressed " : "")
         << (c.state.checked ? "checked " : "") << (c.state.disabled ? "disabled " : "")
         << "with images " << c.present.to_string();
}

class TranslucentButtonImage : public testing::TestWithParam<ImageCase> {};

// The table sets the order. Hover with pressed wins over everything, then hover alone, then
// disabled, then checked, and otherwise Normal. Pressed without hover shows Normal.
TEST_P(TranslucentButtonImage, StatePicksItsImageOrFallsBackToTheNormalOne) {
    EXPECT_EQ(PickButtonImage(GetParam().state, GetParam().present), GetParam().image);
}

// Fields: hover, pressed, checked, disabled.
INSTANTIATE_TEST_SUITE_P(
    Table, TranslucentButtonImage,
    testing::Values(ImageCase{{false, false, false, false}, kAllImages, ButtonImage::Normal},
                    ImageCase{{true, true, true, true}, kAllImages, ButtonImage::HoverPressed},
                    ImageCase{{true, false, true, false}, kAllImages, ButtonImage::Hover},
                    ImageCase{{false, true, false, false}, kAllImages, ButtonImage::Normal},
                    ImageCase{{false, false, true, true}, kAllImages, ButtonImage::Disabled},
                    ImageCase{{false, false, true, false}, kAllImages, ButtonImage::Checked},
                    ImageCase{{true, true, false, false}, 0b00101, ButtonImage::Normal},
                    ImageCase{{false, false, true, false}, 0b00001, ButtonImage::Normal}));

TEST(TranslucentButtonRelease, InsideTogglesACheckButtonAndClearsAPushButton) {
    // The fields are hover, pressed, checked and disabled, so this is a checked button held down
    // with the pointer over it.
    const TranslucentButtonState held{true, true, true, false};
    // Releasing inside clears pressed, keeps hover and flips checked for a Check button. A second
    // release flips it back.
    const TranslucentButtonState check =
        AfterRelease(held, ButtonKind::Check, ReleasePlace::Inside);
    EXPECT_FALSE(check.pressed);
    EXPECT_TRUE(check.hover);
    EXPECT_FALSE(check.checked);
    EXPECT_TRUE(AfterRelease(check, ButtonKind::Check, ReleasePlace::Inside).checked);
    // A Push button ends unchecked even though it was checked when pressed.
    EXPECT_FALSE(AfterRelease(held, ButtonKind::Push, ReleasePlace::Inside).checked);
}

TEST(TranslucentButtonRelease, OutsideKeepsTheCheckStateAndEndsTheHover) {
    const TranslucentButtonState held{true, true, true, false};
    // Releasing outside clears hover and pressed but leaves checked untouched.
    const TranslucentButtonState after =
        AfterRelease(held, ButtonKind::Check, ReleasePlace::Outside);
    EXPECT_TRUE(after.checked);
    EXPECT_FALSE(after.hover);
    EXPECT_FALSE(after.pressed);
}

}  // namespace
}  // namespace orvexa::ui
