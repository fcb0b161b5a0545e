// The bitmap button's press: when a release is a click and how a held repeat button keeps
// clicking. Time comes in from outside (a tick in milliseconds), so the button's widget drives it
// from its timers and a test drives it with explicit ticks and timer expiries.
#pragma once

#include <chrono>
#include <optional>

namespace orvexa::ui {

enum class AutoRepeat { Off, On };

class ButtonPress {
  public:
    using Milliseconds = std::chrono::milliseconds;

    // A press held this long or longer is no click: the user changed their mind.
    static constexpr Milliseconds kLongPress{2000};
    // A held repeat button clicks first after this delay, then at every interval.
    static constexpr Milliseconds kFirstRepeat{500};
    static constexpr Milliseconds kRepeatInterval{70};

    explicit ButtonPress(AutoRepeat autoRepeat = AutoRepeat::Off) : autoRepeat_(autoRepeat) {}

    void SetAutoRepeat(AutoRepeat autoRepeat) { autoRepeat_ = autoRepeat; }
    [[nodiscard]] AutoRepeat GetAutoRepeat() const { return autoRepeat_; }

    // Button down at `now`. With auto-repeat, the repeat timer is to run for the delay returned.
    [[nodiscard]] std::optional<Milliseconds> Press(Milliseconds now);

    // The repeat timer ran out: a value means "post a click and run the timer again for this
    // long"; none means the timer is to stop without a click (no repeat press is held).
    [[nodiscard]] std::optional<Milliseconds> RepeatTimerExpired();

    // The pointer left the button while it was held: the repetition stops (the press stays, so
    // the release still counts).
    void StopRepeating() {
        repeating_ = false;
        repeatHalted_ = true;
    }

    // Button up at `now`: whether to post a click. The repeat timer is to stop.
    [[nodiscard]] bool Release(Milliseconds now);

    [[nodiscard]] bool Pressed() const { return pressed_; }
    [[nodiscard]] bool Repeating() const { return repeating_; }

  private:
    AutoRepeat autoRepeat_;
    Milliseconds pressTick_{0};
    bool pressed_ = false;
    bool repeating_ = false;
    bool repeatHalted_ = false;
};

}  // namespace orvexa::ui
