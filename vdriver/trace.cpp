/*
 * Builds the text lines of the driver trace. HexBytes turns bytes into lowercase hex,
 * FormatCallLine reports one driver call, and FormatI2cLine reports one bus transfer by reusing
 * HexBytes for the address, register and data fields.
 */
#include "vdriver/trace.h"

#include <array>
#include <cstdio>

namespace orvexa::vdriver {

// Writes two lowercase digits per byte, high nibble first, so {0x5c, 0x04} becomes "5c04"; an
// empty span gives an empty string.
std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::string FormatCallLine(std::uint32_t interfaceId, int gpu, std::int32_t status) {
    std::array<char, 16> id{};
    // 16 bytes hold "0x", eight zero-padded digits and the terminator.
    std::snprintf(id.data(), id.size(), "0x%08x", interfaceId);
    const std::string gpuText = gpu == kNoGpu ? "-" : std::to_string(gpu);
    return "call " + std::string(id.data()) + " gpu=" + gpuText +
           " status=" + std::to_string(status);
}

std::string FormatI2cLine(TransferDirection direction, int gpu, unsigned port, std::uint8_t address,
                          std::span<const std::uint8_t> registerBytes,
                          std::span<const std::uint8_t> data, std::int32_t status) {
    // Wrapping the address in a one-byte array sends it through HexBytes, so it always prints as
    // two digits (0x5c prints as "5c").
    const std::uint8_t addressByte[] = {address};
    return std::string("i2c ") + (direction == TransferDirection::Read ? "r" : "w") +
           " gpu=" + std::to_string(gpu) + " port=" + std::to_string(port) + " addr=0x" +
           HexBytes(addressByte) + " reg=" + HexBytes(registerBytes) + " data=" + HexBytes(data) +
           " status=" + std::to_string(status);
}

}  // namespace orvexa::vdriver
