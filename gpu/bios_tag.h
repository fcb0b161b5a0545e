// Reading the BIOS version tag from the start of a video BIOS image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvexa {

struct BiosIdentity {
    std::string version;            // the four characters after the tag; empty without a tag
    bool fanRegisterShift = false;  // "-F" BIOS: the fan controller's registers sit one higher
};

BiosIdentity ParseBiosIdentity(std::span<const std::uint8_t> image);

}  // namespace orvexa
