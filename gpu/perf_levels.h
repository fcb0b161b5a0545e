// The performance levels of the clock table's entries: 1 (2D), 3 (3D low power), 2 (3D).
#pragma once

#include <cstdint>

namespace orvexa {

// Level flags 0 or 1 mark level 1, bit 1 level 3, bit 2 level 2; anything else is no level (0).
constexpr int LevelFromFlags(std::uint32_t flags) {
    if (flags <= 1) {
        return 1;
    }
    if ((flags & 0x2) != 0) {
        return 3;
    }
    return (flags & 0x4) != 0 ? 2 : 0;
}

}  // namespace orvexa
