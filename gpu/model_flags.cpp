/*
 * Derives a card's model flags from its PCI device ID by membership in fixed ID lists, plus one
 * board-variant flag from the subsystem ID. Each flag is an independent lookup, except that
 * card0E22 also needs supportedCard. One ID can set several flags; for example, every offset-clock
 * ID is also in the supported list.
 */
#include "gpu/model_flags.h"

#include <algorithm>
#include <array>

namespace orvexa {
namespace {

constexpr std::array<std::uint16_t, 6> kLegacyA{0x05E0, 0x05E2, 0x05E3, 0x05E6, 0x0A65, 0x0CA3};

// Each array's declared size must equal the length of its list. A shorter list would leave
// zero-filled entries, and device ID 0x0000 would then match.
constexpr std::array<std::uint16_t, 77> kSupported{
    0x06CD, 0x06C0, 0x06C4, 0x0E22, 0x0DC4, 0x1080, 0x1081, 0x1200, 0x1201, 0x1244, 0x0DE0,
    0x0DE1, 0x1245, 0x1205, 0x1180, 0x1189, 0x0FC1, 0x0F00, 0x104A, 0x1188, 0x1183, 0x11C0,
    0x0FC6, 0x11C6, 0x0FC0, 0x1185, 0x124B, 0x1005, 0x11C2, 0x1184, 0x1187, 0x1284, 0x1282,
    0x1004, 0x11C8, 0x100A, 0x1380, 0x1381, 0x1007, 0x0FC8, 0x1287, 0x0F02, 0x1288, 0x13C2,
    0x13C0, 0x1401, 0x1195, 0x0FC9, 0x11C5, 0x17C2, 0x11CB, 0x17C8, 0x1402, 0x1407, 0x128B,
    0x1B80, 0x1B81, 0x1C02, 0x1C03, 0x1C82, 0x1C81, 0x1B84, 0x1B06, 0x1D01, 0x1C07, 0x1B87,
    0x1B82, 0x1C06, 0x1C04, 0x1C83, 0x1B83, 0x1E04, 0x1E07, 0x1E82, 0x1E87, 0x1F02, 0x1F07};

constexpr std::array<std::uint16_t, 7> kBoost1{0x1180, 0x1189, 0x1188, 0x1183,
                                               0x11C0, 0x1185, 0x1195};
constexpr std::array<std::uint16_t, 19> kBoost2{
    0x0FC1, 0x0FC6, 0x11C6, 0x0FC0, 0x124B, 0x11C2, 0x1284, 0x1282, 0x11C8, 0x1380,
    0x1381, 0x0FC8, 0x1287, 0x0F02, 0x1288, 0x0FC9, 0x11C5, 0x11CB, 0x128B};
constexpr std::array<std::uint16_t, 6> kBoost3{0x1005, 0x1004, 0x1184, 0x1187, 0x100A, 0x1007};
constexpr std::array<std::uint16_t, 7> kBoost4{0x13C2, 0x13C0, 0x1401, 0x17C2,
                                               0x17C8, 0x1402, 0x1407};
constexpr std::array<std::uint16_t, 22> kOffsetClock{
    0x1B80, 0x1B81, 0x1C02, 0x1C03, 0x1C82, 0x1C81, 0x1B84, 0x1B06, 0x1D01, 0x1C07, 0x1B87,
    0x1B82, 0x1C06, 0x1C04, 0x1C83, 0x1B83, 0x1E04, 0x1E07, 0x1E82, 0x1E87, 0x1F02, 0x1F07};

constexpr std::uint16_t kBoardVariantYVendor = 0x1B4C;
constexpr std::array<std::uint16_t, 6> kBoardVariantYDevices{0xA016, 0xA017, 0xA018,
                                                             0xA019, 0xA01A, 0xA01B};

template <std::size_t N>
bool Contains(const std::array<std::uint16_t, N>& ids, std::uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// The same linear membership test as Contains, but over a list given at the call site.
bool IsOneOf(std::uint16_t pciDeviceId, std::initializer_list<std::uint16_t> ids) {
    return std::find(ids.begin(), ids.end(), pciDeviceId) != ids.end();
}

ModelFlags DeriveModelFlags(std::uint16_t pciDeviceId, std::uint32_t subsystemId) {
    ModelFlags flags;
    flags.legacyA = Contains(kLegacyA, pciDeviceId);
    flags.supportedCard = Contains(kSupported, pciDeviceId);
    flags.card0E22 = flags.supportedCard && pciDeviceId == 0x0E22;
    flags.boostFamily1 = Contains(kBoost1, pciDeviceId);
    flags.boostFamily2 = Contains(kBoost2, pciDeviceId);
    flags.boostFamily3 = Contains(kBoost3, pciDeviceId);
    flags.boostFamily4 = Contains(kBoost4, pciDeviceId);
    // SetThroughDriverTable refuses settings-file voltages on cards with this flag set.
    flags.offsetClock = Contains(kOffsetClock, pciDeviceId);
    // The subsystem ID holds the vendor in its low 16 bits and the device in its high 16 bits:
    // 0xA0171B4C splits into vendor 0x1B4C and device 0xA017, which sets boardVariantY.
    const auto subsystemVendor = static_cast<std::uint16_t>(subsystemId & 0xFFFF);
    const auto subsystemDevice = static_cast<std::uint16_t>(subsystemId >> 16);
    flags.boardVariantY =
        subsystemVendor == kBoardVariantYVendor && Contains(kBoardVariantYDevices, subsystemDevice);
    return flags;
}

}  // namespace orvexa
