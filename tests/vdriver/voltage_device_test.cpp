// The on-card voltage controllers of the virtual machine: the VID controllers at 0xE0 in their
// slot-2 and slot-7 forms and the paged controller at 0xD8, spoken to as the program does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vdriver/d8_controller.h"
#include "vdriver/i2c_device.h"
#include "vdriver/live_model.h"
#include "vdriver/vid_controller.h"

namespace orvexa::vdriver {
namespace {

using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

// Builds one device through MakeI2cDevice on port 1 against a LiveModel from an empty
// GpuDescription. Make must run before Read, Write, Vid or D8, since they all go through device_.
class VoltageDeviceTest : public ::testing::Test {
  protected:
    // Each given register is stored and also marked in describedRegisters, so the device can tell
    // described values from its own defaults. A null device fails with the factory's error text.
    void Make(const std::string& modelName, std::uint8_t address,
              const std::map<std::string, double>& options = {},
              const std::map<std::uint8_t, std::uint8_t>& registers = {}) {
        description_.port = 1;
        description_.address = address;
        description_.model = modelName;
        description_.options = options;
        for (const auto& [reg, value] : registers) {
            description_.registers[reg] = value;
            description_.describedRegisters.set(reg);
        }
        std::string error;
        device_ = MakeI2cDevice(description_, DeviceContext{model_}, error);
        ASSERT_NE(device_, nullptr) << error;
    }
    // The register byte goes as the write part and count bytes are read back. On a failed read the
    // test is marked failed and the vector still holds count zero bytes.
    std::vector<std::uint8_t> Read(std::uint8_t reg, std::size_t count = 1) {
        const std::uint8_t registerByte[] = {reg};
        std::vector<std::uint8_t> bytes(count);
        EXPECT_TRUE(device_->Read(registerByte, bytes));
        return bytes;
    }
    void Write(std::uint8_t reg, std::vector<std::uint8_t> bytes) {
        const std::uint8_t registerByte[] = {reg};
        EXPECT_TRUE(device_->Write(registerByte, bytes));
    }
    // A reference dynamic_cast throws std::bad_cast when the device is another model, and gtest
    // reports that as a failure.
    VidController& Vid() { return dynamic_cast<VidController&>(*device_); }
    D8Controller& D8() { return dynamic_cast<D8Controller&>(*device_); }

    I2cDeviceDescription description_;
    LiveModel model_{GpuDescription{}};
    std::unique_ptr<I2cDevice> device_;
};

// Only a superset is required, so the list may hold other models too.
TEST(VoltageDeviceModels, AreKnownByName) {
    EXPECT_THAT(KnownDeviceModels(),
                IsSupersetOf({"slot2-vid-controller", "slot7-vid-controller", "d8-controller"}));
}

// --- the slot-2 VID controller -----------------------------------------------------------------

struct SelectCase {
    std::uint8_t select;
    std::uint8_t codeInUse;
};

class Slot2Selection : public VoltageDeviceTest,
                       public ::testing::WithParamInterface<SelectCase> {};

// Bits 4 and 5 of 0x1C pick one of 0x15 to 0x18. For select 0x10 the bits give 1, so 0x16 (0x30 =
// 48) is used, and 450 + 12.5 * 48 = 1050 mV.
TEST_P(Slot2Selection, RunsOnTheRegisterThatBits4And5OfRegister1CName) {
    Make("slot2-vid-controller", 0xE0, {},
         {{0x15, 0x20}, {0x16, 0x30}, {0x17, 0x40}, {0x18, 0xCC}, {0x1C, GetParam().select}});
    EXPECT_EQ(Vid().CodeInUse(), GetParam().codeInUse);
    EXPECT_DOUBLE_EQ(Vid().MillivoltsInUse(), 450.0 + 12.5 * GetParam().codeInUse);
}

// For 0xEF, bit 5 is set and bit 4 is clear, so 0x17 (0x40) is picked. For 0x30 both bits pick
// 0x18, and 0xCC without bit 7 is 0x4C.
INSTANTIATE_TEST_SUITE_P(Selections, Slot2Selection,
                         ::testing::Values(SelectCase{0x00, 0x20}, SelectCase{0x10, 0x30},
                                           SelectCase{0xEF, 0x40},    // other bits ignored
                                           SelectCase{0x30, 0x4C}));  // bit 7 is no part

// With no select register described, a write to 0x15 takes effect at once. Code 0x2C is 44, and
// 450 + 12.5 * 44 = 1000 mV. Register 0x1A answers 0x0A, the slot-2 identity byte.
TEST_F(VoltageDeviceTest, Slot2ControllerTakesCodesDirectlyAndNamesItself) {
    Make("slot2-vid-controller", 0xE0);
    EXPECT_EQ(Read(0x1A)[0], 0x0A);
    Write(0x15, {0x2C});
    EXPECT_EQ(Vid().CodeInUse(), 0x2C);
    EXPECT_DOUBLE_EQ(Vid().MillivoltsInUse(), 1000.0);
}

// A described value for 0x1A replaces the built-in identity byte.
TEST_F(VoltageDeviceTest, DescribedIdentityWins) {
    Make("slot2-vid-controller", 0xE0, {}, {{0x1A, 0x0B}});
    EXPECT_EQ(Read(0x1A)[0], 0x0B);
}

// --- the slot-7 VID controller: the latch -------------------------------------------------------

struct LatchStepsCase {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
    std::uint8_t codeInUse;
};

class Slot7Latch : public VoltageDeviceTest,
                   public ::testing::WithParamInterface<LatchStepsCase> {};

// The code in use starts at 0x2E. A new code is staged in 0x18, the key 0x55 goes to 0x1D, and bit
// 3 of 0x19 then latches the staged code.
TEST_P(Slot7Latch, TakesTheStagedCodeOnlyWithTheKey) {
    Make("slot7-vid-controller", 0xE0, {}, {{0x15, 0x2E}});
    for (const auto& [reg, value] : GetParam().writes) {
        Write(reg, {value});
    }
    EXPECT_EQ(Vid().CodeInUse(), GetParam().codeInUse);
    // Bit 3 of 0x19 must read back clear after every sequence, whether it latched or not.
    EXPECT_EQ(Read(0x19)[0] & 0x08, 0);  // bit 3 never reads back set
}

// KeyServesOnce stages 0x05 after the first latch, but the second bit-3 write has no fresh key, so
// 0x19 stays in use. DirectWriteIgnored shows that 0x15 cannot be written straight on this form.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Slot7Latch,
    ::testing::Values(
        LatchStepsCase{"Taken", {{0x18, 0x19}, {0x1D, 0x55}, {0x19, 0x08}}, 0x19},
        LatchStepsCase{"NoKey", {{0x18, 0x19}, {0x19, 0x08}}, 0x2E},
        LatchStepsCase{"WrongKey", {{0x18, 0x19}, {0x1D, 0x54}, {0x19, 0x08}}, 0x2E},
        LatchStepsCase{"KeyServesOnce",
                       {{0x18, 0x19}, {0x1D, 0x55}, {0x19, 0x08}, {0x18, 0x05}, {0x19, 0x08}},
                       0x19},
        LatchStepsCase{"WithoutBit3", {{0x18, 0x19}, {0x1D, 0x55}, {0x19, 0x01}}, 0x2E},
        LatchStepsCase{"DirectWriteIgnored", {{0x15, 0x10}}, 0x2E}),
    [](const auto& param) { return std::string(param.param.name); });

// The slot-7 form answers 0x0C where the slot-2 form answers 0x0A.
TEST_F(VoltageDeviceTest, Slot7ControllerNamesItself) {
    Make("slot7-vid-controller", 0xE0);
    EXPECT_EQ(Read(0x1A)[0], 0x0C);
}

// --- the controller at 0xD8 ---------------------------------------------------------------------

std::vector<std::uint8_t> Word(std::uint16_t value) {
    // Low byte first: Word(0x837D) gives {0x7D, 0x83}.
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

// Register 0x00 selects the page, and each helper leaves its own page selected. Unlock writes the
// key word 0x837D at 0x18 on page 0x32. Operate puts the level in 0x06 and the operation in 0x01
// on page 0x70. Reading reads the word at 0x12 on page 0x60.
class D8Device : public VoltageDeviceTest {
  protected:
    void Unlock() {
        Write(0x00, {0x32});
        Write(0x18, Word(0x837D));
    }
    void Operate(std::uint8_t level, std::uint8_t operation) {
        Write(0x00, {0x70});
        Write(0x06, {level});
        Write(0x01, {operation});
    }
    std::uint16_t Reading() {
        Write(0x00, {0x60});
        const auto bytes = Read(0x12, 2);
        return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
};

// The described 0x00 sets the starting page. Level 120 reads 600, five per level.
TEST_F(D8Device, StartsOnTheDescribedPageAtItsDefaultLevel) {
    Make("d8-controller", 0xD8, {{"defaultLevel", 120}}, {{0x00, 0x01}});
    EXPECT_EQ(Read(0x00)[0], 0x01);
    EXPECT_EQ(Reading(), 600);
}

struct OperationCase {
    const char* name;
    bool unlock;
    std::uint8_t level;
    std::uint8_t operation;
    std::uint16_t reading;
};

class D8Operation : public D8Device, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(D8Operation, AppliesALevelInRangeOnlyWhenUnlocked) {
    const OperationCase& c = GetParam();
    Make("d8-controller", 0xD8);
    if (c.unlock) {
        Unlock();
    }
    Operate(c.level, c.operation);
    EXPECT_EQ(Reading(), c.reading);
}

// The default level 150 reads 750. Once applied, level 180 reads 900 with bit 15 set. Levels 99
// and 201, operation 1 or a locked device all leave 750.
INSTANTIATE_TEST_SUITE_P(Operations, D8Operation,
                         ::testing::Values(OperationCase{"Applied", true, 180, 2, 0x8000 | 900},
                                           OperationCase{"Locked", false, 180, 2, 750},
                                           OperationCase{"BelowRange", true, 99, 2, 750},
                                           OperationCase{"AboveRange", true, 201, 2, 750},
                                           OperationCase{"OtherOperation", true, 180, 1, 750}),
                         [](const auto& param) { return std::string(param.param.name); });

// A single Unlock covers both operations here. Operation 3 ignores its level of 0 and restores
// 150, which reads 750 with bit 15 clear.
TEST_F(D8Device, Operation3ReturnsToTheDefaultLevel) {
    Make("d8-controller", 0xD8);
    Unlock();
    Operate(200, 2);
    Operate(0, 3);
    EXPECT_EQ(Reading(), 750);
    EXPECT_EQ(D8().Level(), 150);
}

// Word 0xA001 lands as 0x01 at 0x27 and 0xA0 at 0x28 on page 0x20. Writing the same register on
// page 0x22 leaves page 0x20 untouched.
TEST_F(D8Device, PagesKeepTheirOwnRegistersAndWordsGoLowByteFirst) {
    Make("d8-controller", 0xD8);
    Write(0x00, {0x20});
    Write(0x27, Word(0xA001));
    Write(0x00, {0x22});
    Write(0x27, Word(0x0002));
    EXPECT_EQ(D8().PageByte(0x20, 0x27), 0x01);
    EXPECT_EQ(D8().PageByte(0x20, 0x28), 0xA0);
    Write(0x00, {0x20});
    EXPECT_EQ(Read(0x27, 2), Word(0xA001));
}

// The factory is called directly, so device_ stays empty. A default level of 99 is refused, and
// the error names the option's path.
TEST_F(D8Device, RefusesADefaultLevelOutOfRange) {
    description_.model = "d8-controller";
    description_.options = {{"defaultLevel", 99}};
    std::string error;
    EXPECT_EQ(MakeI2cDevice(description_, DeviceContext{model_}, error), nullptr);
    EXPECT_THAT(error, HasSubstr("options.defaultLevel"));
}

}  // namespace
}  // namespace orvexa::vdriver
