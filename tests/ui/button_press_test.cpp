/*
 * Tests ButtonPress, a clock-free model of a button press: callers pass times in and get back
 * either a repeat-timer duration to arm or whether a release counts as a click. Without
 * auto-repeat, a release clicks only if the press lasted under two seconds. With auto-repeat,
 * timer expiries repeat the click and the release adds one more. ClickTimes plays the widget's
 * part, arming the timer and calling RepeatTimerExpired on each expiry.
 */
#include "ui/button_press.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvexa::ui {
namespace {

using std::chrono::milliseconds;

// One held duration and whether releasing after it must give a click.
struct HeldCase {
    milliseconds held;
    bool click;
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << "held_" << c.held.count() << "ms";
}

class ButtonPressHeld : public testing::TestWithParam<HeldCase> {};

TEST_P(ButtonPressHeld, ReleaseClicksOnlyWhenHeldUnderTwoSeconds) {
    ButtonPress press;
    const milliseconds down{1'000'000};
    EXPECT_FALSE(press.Press(down).has_value()) << "no repeat timer without auto-repeat";
    // The limit is exclusive: a press held 1999 ms clicks, one held 2000 ms does not.
    EXPECT_EQ(press.Release(down + GetParam().held), GetParam().click);
    EXPECT_FALSE(press.Pressed());
}

INSTANTIATE_TEST_SUITE_P(Durations, ButtonPressHeld,
                         testing::Values(HeldCase{milliseconds{0}, true},
                                         HeldCase{milliseconds{1999}, true},
                                         HeldCase{milliseconds{2000}, false},
                                         HeldCase{milliseconds{2001}, false},
                                         HeldCase{milliseconds{60'000}, false}));

TEST(ButtonPress, AReleaseWithoutAPressIsNoClick) {
    ButtonPress press;
    // Nothing was pressed, so there is nothing to release.
    EXPECT_FALSE(press.Release(milliseconds{10}));
    (void)press.Press(milliseconds{20});
    EXPECT_TRUE(press.Release(milliseconds{30}));
    // A second release with no new press finds nothing held.
    EXPECT_FALSE(press.Release(milliseconds{40})) << "one press, one click";
}

// Runs the repeat timer as the widget does, from the press at 0 to a release at `releaseAt`,
// and gives the times at which clicks were posted.
std::vector<int> ClickTimes(ButtonPress& press, int releaseAt) {
    std::vector<int> clicks;
    std::optional<milliseconds> timer = press.Press(milliseconds{0});
    int now = 0;
    // An expiry is taken only if it falls at or before the release, so an expiry exactly at
    // releaseAt is handled before the release.
    while (timer && now + static_cast<int>(timer->count()) <= releaseAt) {
        now += static_cast<int>(timer->count());
        // The helper records a click at an expiry only when the press asks for the timer again,
        // that is, while it is still repeating.
        timer = press.RepeatTimerExpired();
        if (timer) {
            clicks.push_back(now);
        }
    }
    // The release is checked last, after every expiry up to it.
    if (press.Release(milliseconds{releaseAt})) {
        clicks.push_back(releaseAt);
    }
    return clicks;
}

TEST(ButtonPress, HeldRepeatButtonClicksAt500ThenEvery70AndOnceMoreOnRelease) {
    ButtonPress press(AutoRepeat::On);
    // With a 500 ms first delay and a 70 ms interval, expiries fall at 500, 570, …, 990. The next
    // would be at 1060, past 1000, so the release adds the last click.
    EXPECT_EQ(ClickTimes(press, 1000),
              (std::vector<int>{500, 570, 640, 710, 780, 850, 920, 990, 1000}));
    EXPECT_FALSE(press.Repeating()) << "the release ends the repetition";
}

TEST(ButtonPress, RepeatButtonReleasedBeforeTheFirstRepeatClicksOnce) {
    ButtonPress press(AutoRepeat::On);
    // The first expiry, at 500, comes after the release at 499, so only the release clicks.
    EXPECT_EQ(ClickTimes(press, 499), (std::vector<int>{499}));
}

TEST(ButtonPress, RepeatButtonHeldLongerThanTwoSecondsStillClicksOnRelease) {
    ButtonPress press(AutoRepeat::On);
    const std::vector<int> clicks = ClickTimes(press, 3000);
    ASSERT_FALSE(clicks.empty());
    // A repeat button's release still clicks after 3000 ms, past the two-second limit of the plain
    // case.
    EXPECT_EQ(clicks.back(), 3000);
}

TEST(ButtonPress, PointerLeavingStopsTheRepetitionButNotTheReleaseClick) {
    ButtonPress press(AutoRepeat::On);
    // Press arms the first delay, and each expiry while repeating re-arms the interval.
    ASSERT_EQ(press.Press(milliseconds{0}), ButtonPress::kFirstRepeat);
    ASSERT_EQ(press.RepeatTimerExpired(), ButtonPress::kRepeatInterval);
    EXPECT_TRUE(press.Repeating());
    press.StopRepeating();
    EXPECT_FALSE(press.Repeating());
    EXPECT_FALSE(press.RepeatTimerExpired().has_value()) << "a late expiry posts nothing";
    // Stopping the repetition does not cancel the click on release.
    EXPECT_TRUE(press.Release(milliseconds{800}));
    // The next press repeats again.
    EXPECT_EQ(press.Press(milliseconds{900}), ButtonPress::kFirstRepeat);
    // Stopping applied only to the earlier press.
    EXPECT_TRUE(press.RepeatTimerExpired().has_value());
}

TEST(ButtonPress, ExpiryWithoutAHeldPressPostsNothing) {
    ButtonPress press(AutoRepeat::On);
    // No press yet, so the expiry asks for no timer.
    EXPECT_FALSE(press.RepeatTimerExpired().has_value());
    (void)press.Press(milliseconds{0});
    EXPECT_TRUE(press.Release(milliseconds{100}));
    // Once released, a stray expiry also asks for nothing.
    EXPECT_FALSE(press.RepeatTimerExpired().has_value());
}

}  // namespace
}  // namespace orvexa::ui
