/*
 * Tracks a single button press as a small state machine fed with ticks and timer expiries. It
 * tells the widget when to run the repeat timer and whether a release counts as a click.
 */
#include "ui/button_press.h"

namespace orvexa::ui {

std::optional<ButtonPress::Milliseconds> ButtonPress::Press(Milliseconds now) {
    pressTick_ = now;
    pressed_ = true;
    repeating_ = false;
    repeatHalted_ = false;
    if (autoRepeat_ == AutoRepeat::On) {
        return kFirstRepeat;
    }
    return std::nullopt;
}

std::optional<ButtonPress::Milliseconds> ButtonPress::RepeatTimerExpired() {
    if (!pressed_ || repeatHalted_ || autoRepeat_ == AutoRepeat::Off) {
        return std::nullopt;
    }
    repeating_ = true;
    return kRepeatInterval;
}

bool ButtonPress::Release(Milliseconds now) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    repeating_ = false;
    if (!wasPressed) {
        return false;
    }
    if (autoRepeat_ == AutoRepeat::On) {
        // With auto-repeat, every release of a held press is a click, however long it was held.
        return true;
    }
    // A press at 0 released at 1999 ms clicks; released at 2000 ms, it does not.
    return now - pressTick_ < kLongPress;
}

}  // namespace orvexa::ui
