// Whether the desktop blends translucent windows. Without a compositor a translucent window's
// clear pixels come out black, so the windows then draw themselves opaque.
#pragma once

#include <optional>

namespace orvexa::ui {

[[nodiscard]] bool CompositorPresent();

// Fixes the answer (tests, or a user's setting); none asks the desktop again.
void OverrideCompositorPresent(std::optional<bool> present);

}  // namespace orvexa::ui
