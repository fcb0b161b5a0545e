// Which drawing makes which picture of the skin: one table for the single pictures, one
// function per gauge for its frames. The file names and sizes come from ui/skin_pictures.h.
#pragma once

#include <functional>
#include <string_view>

#include "art.h"
#include "ui/skin_pictures.h"

namespace orvexa::skinart {

using DrawPicture = std::function<void(Canvas&)>;

// The drawing for a single picture, or an empty function when the picture has none (the
// generator then fails: every picture the windows load must be drawn).
[[nodiscard]] DrawPicture DrawingFor(const ui::SkinPicture& picture);

// The drawing of one frame of a gauge.
[[nodiscard]] DrawPicture DrawingForFrame(ui::Gauge gauge, int frame);

}  // namespace orvexa::skinart
