/*
 * Checks the text of trace lines: call lines give the id as 0x and eight lower-case hex digits, a
 * dash for no GPU and the signed status, and I2C lines give r or w, port, a two-digit address and
 * bytes run together.
 */
#include "vdriver/trace.h"

#include <gtest/gtest.h>

namespace orvexa::vdriver {
namespace {

TEST(TraceFormat, CallLinesGiveTheIdInEightLowerCaseDigits) {
    EXPECT_EQ(FormatCallLine(0x0150E828, kNoGpu, 0), "call 0x0150e828 gpu=- status=0");
    EXPECT_EQ(FormatCallLine(0xCEEE8E9F, 3, -104), "call 0xceee8e9f gpu=3 status=-104");
}

TEST(TraceFormat, TransferLinesGiveBytesWithoutSeparators) {
    const std::uint8_t reg[] = {0x3D};
    const std::uint8_t data[] = {0x73, 0x41};
    EXPECT_EQ(FormatI2cLine(TransferDirection::Read, 1, 2, 0x5C, reg, data, 0),
              "i2c r gpu=1 port=2 addr=0x5c reg=3d data=7341 status=0");
    // Empty register and data spans print as nothing after the equals sign, and a negative status
    // keeps its sign.
    EXPECT_EQ(FormatI2cLine(TransferDirection::Write, 0, 1, 0x0A, {}, {}, -1),
              "i2c w gpu=0 port=1 addr=0x0a reg= data= status=-1");
}

}  // namespace
}  // namespace orvexa::vdriver
