/*
 * Tests the register device on its own. A read or write starts at the register byte and runs on
 * through the registers that follow it. A transfer without a register byte continues where the
 * last one stopped. An absent or refusing device acknowledges nothing and changes neither the
 * caller's buffer nor its own registers. The factory refuses an unknown model with a message that
 * quotes its name.
 */
#include "vdriver/i2c_device.h"

#include <gtest/gtest.h>

#include "vdriver/live_model.h"

namespace orvexa::vdriver {
namespace {

// A device on port 2 at 0x5C with 's' and 'A' at 0x3D and 0x3E, in the chosen state.
I2cDeviceDescription Registers(DeviceState state = DeviceState::Present) {
    I2cDeviceDescription description;
    description.port = 2;
    description.address = 0x5C;
    description.state = state;
    description.registers[0x3D] = 's';
    description.registers[0x3E] = 'A';
    return description;
}

TEST(I2cDevice, ReadsAndWritesFromTheNamedRegisterOnwards) {
    I2cDevice device(Registers());
    const std::uint8_t reg[] = {0x3D};
    std::uint8_t data[2] = {};
    ASSERT_TRUE(device.Read(reg, data));
    EXPECT_EQ(data[0], 's');
    EXPECT_EQ(data[1], 'A');

    const std::uint8_t writeReg[] = {0x7B};
    const std::uint8_t value[] = {0x55, 0x66};
    ASSERT_TRUE(device.Write(writeReg, value));
    EXPECT_EQ(device.Peek(0x7B), 0x55);
    EXPECT_EQ(device.Peek(0x7C), 0x66);

    // Without a register byte the transfer goes on where the last one stopped.
    std::uint8_t next[1] = {};
    // Poke sets 0x7D without a transfer. The write above ended at 0x7C, so the next read without a
    // register byte lands on 0x7D.
    device.Poke(0x7D, 0x77);
    ASSERT_TRUE(device.Read({}, next));
    EXPECT_EQ(next[0], 0x77);
}

TEST(I2cDevice, AbsentAndRefusingDevicesDoNotAcknowledge) {
    for (const DeviceState state : {DeviceState::Absent, DeviceState::Nack}) {
        I2cDevice device(Registers(state));
        const std::uint8_t reg[] = {0x3D};
        std::uint8_t data[1] = {0xEE};
        EXPECT_FALSE(device.Read(reg, data));
        EXPECT_EQ(data[0], 0xEE);
        EXPECT_FALSE(device.Write(reg, data));
        EXPECT_EQ(device.Peek(0x3D), 's');
    }
}

TEST(I2cDevice, UnknownModelIsRefusedWithItsName) {
    I2cDeviceDescription description = Registers();
    description.model = "toaster";
    LiveModel model{GpuDescription{}};
    std::string error;
    EXPECT_EQ(MakeI2cDevice(description, DeviceContext{model}, error), nullptr);
    EXPECT_EQ(error, "model: unknown device model \"toaster\"");
}

}  // namespace
}  // namespace orvexa::vdriver
