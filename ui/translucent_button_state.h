// Which state image a translucent button shows and what a release does to its check state.
#pragma once

#include <bitset>

namespace orvexa::ui {

// The state images of a translucent button, by index.
enum class ButtonImage { Normal = 0, Disabled = 1, Hover = 2, HoverPressed = 3, Checked = 4 };
inline constexpr int kButtonImageCount = 5;

struct TranslucentButtonState {
    bool hover = false;
    bool pressed = false;
    bool checked = false;
    bool disabled = false;
};

// Check boxes and radio buttons keep a check state; push buttons lose theirs on a click.
enum class ButtonKind { Push, Check };
enum class ReleasePlace { Inside, Outside };

// The image for `state` among those present; a missing image falls back to the normal one.
[[nodiscard]] ButtonImage PickButtonImage(const TranslucentButtonState& state,
                                          std::bitset<kButtonImageCount> present);

[[nodiscard]] TranslucentButtonState AfterRelease(TranslucentButtonState state, ButtonKind kind,
                                                  ReleasePlace place);

}  // namespace orvexa::ui
