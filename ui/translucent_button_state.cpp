/*
 * Pure state rules for a translucent button: PickButtonImage chooses one image by priority (hover
 * first, then disabled, then checked) and falls back to Normal when that image is absent, and
 * AfterRelease gives the state once the mouse button comes up.
 */
#include "ui/translucent_button_state.h"

namespace orvexa::ui {

ButtonImage PickButtonImage(const TranslucentButtonState& state,
                            std::bitset<kButtonImageCount> present) {
    ButtonImage wanted = ButtonImage::Normal;
    if (state.hover && state.pressed) {
        wanted = ButtonImage::HoverPressed;
    } else if (state.hover) {
        wanted = ButtonImage::Hover;
    } else if (state.disabled) {
        wanted = ButtonImage::Disabled;
    } else if (state.checked) {
        wanted = ButtonImage::Checked;
    }
    return present.test(static_cast<std::size_t>(wanted)) ? wanted : ButtonImage::Normal;
}

TranslucentButtonState AfterRelease(TranslucentButtonState state, ButtonKind kind,
                                    ReleasePlace place) {
    state.pressed = false;
    if (place == ReleasePlace::Outside) {
        state.hover = false;
        return state;
    }
    // Released inside, a check button toggles and a push button ends unchecked; hover stays set.
    state.checked = kind == ButtonKind::Check ? !state.checked : false;
    return state;
}

}  // namespace orvexa::ui
