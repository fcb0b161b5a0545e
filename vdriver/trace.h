// The virtual driver's record of what the program did: one line per driver call and per I2C
// transfer, kept in memory for tests and appended to the trace file when one is named.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvexa::vdriver {

inline constexpr int kNoGpu = -1;

// "call 0x2fde12c5 gpu=0 status=0"; gpu kNoGpu prints as "-".
std::string FormatCallLine(std::uint32_t interfaceId, int gpu, std::int32_t status);

enum class TransferDirection { Read, Write };

// "i2c r gpu=0 port=2 addr=0x5c reg=04 data=5c status=0"; a read's data is what it returned.
std::string FormatI2cLine(TransferDirection direction, int gpu, unsigned port, std::uint8_t address,
                          std::span<const std::uint8_t> registerBytes,
                          std::span<const std::uint8_t> data, std::int32_t status);

std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace orvexa::vdriver
