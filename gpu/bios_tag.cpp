/*
 * Finds a BIOS version tag in a video BIOS image and reads the four version characters that follow
 * it. It also decides whether the image carries the "-F" mark that shifts the fan controller's
 * registers. Tags are tried in list order, and the first one found decides the result. When no tag
 * is found, the image is scanned for a bare "V" followed by the mark instead, and the version
 * stays empty.
 */
#include "gpu/bios_tag.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace orvexa {
namespace {

constexpr std::array<std::string_view, 15> kTags{
    "VGA BIOS V",  "VGA BIOS TA", "VGA BIOS TB", "VGA BIOS TC", "VGA BIOS DA",
    "VGA BIOS DB", "VGA BIOS QA", "VGA BIOS QB", "VGA BIOS QC", "VGA BIOS QD",
    "VGA BIOS PA", "VGA BIOS PB", "VGA BIOS PC", "VGA BIOS PD", "VGA BIOS PE"};
constexpr std::size_t kVersionLength = 4;
// A tag is searched only where the version and the "-F" mark after it still fit.
constexpr std::size_t kRoomAfterTag = 9;

bool MatchesAt(std::span<const std::uint8_t> image, std::size_t at, std::string_view text) {
    return at + text.size() <= image.size() &&
           std::memcmp(image.data() + at, text.data(), text.size()) == 0;
}

std::size_t FindTag(std::span<const std::uint8_t> image, std::string_view tag) {
    // An image too short to hold the tag and the room after it can never match.
    if (image.size() < tag.size() + kRoomAfterTag) {
        return std::string_view::npos;
    }
    // This is the last start at which the tag plus nine bytes still fit: for a 30-byte image and a
    // 10-byte tag, starts 0 to 11 are tried.
    const std::size_t last = image.size() - tag.size() - kRoomAfterTag;
    for (std::size_t at = 0; at <= last; ++at) {
        if (MatchesAt(image, at, tag)) {
            return at;
        }
    }
    return std::string_view::npos;
}

std::string TextAt(std::span<const std::uint8_t> image, std::size_t at, std::size_t length) {
    std::string text;
    // Stops at the image's end, so a version near the end comes back shorter than four characters.
    for (std::size_t i = at; i < at + length && i < image.size(); ++i) {
        text.push_back(static_cast<char>(image[i]));
    }
    return text;
}

// Without any tag, a "V" with "-F" four characters later still marks a "-F" BIOS.
bool HasUntaggedFanMark(std::span<const std::uint8_t> image) {
    // The bound keeps both bytes of the "-F" at at+5 and at+6 inside the image.
    for (std::size_t at = 0; at + 6 < image.size(); ++at) {
        if (image[at] == 'V' && MatchesAt(image, at + 5, "-F")) {
            return true;
        }
    }
    return false;
}

}  // namespace

BiosIdentity ParseBiosIdentity(std::span<const std::uint8_t> image) {
    BiosIdentity identity;
    for (const std::string_view tag : kTags) {
        const std::size_t at = FindTag(image, tag);
        if (at == std::string_view::npos) {
            continue;
        }
        const std::size_t end = at + tag.size();
        // A letter after "TA", and any character after "TB", belongs to the tag.
        const bool skipOne =
            (tag == "VGA BIOS TA" && std::isdigit(image[end]) == 0) || tag == "VGA BIOS TB";
        const std::size_t versionStart = skipOne ? end + 1 : end;
        identity.version = TextAt(image, versionStart, kVersionLength);
        // The mark is looked for four bytes after the tag's end, whether or not a character was
        // skipped.
        identity.fanRegisterShift = MatchesAt(image, end + 4, "-F");
        return identity;
    }
    // Reached only when no tag matched, and the version stays empty.
    identity.fanRegisterShift = HasUntaggedFanMark(image);
    return identity;
}

}  // namespace orvexa
