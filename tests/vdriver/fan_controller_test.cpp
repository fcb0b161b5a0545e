// The on-card fan controllers against a GPU's live model: what their registers read and how
// their writes move the fan.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "vdriver/i2c_device.h"
#include "vdriver/live_model.h"

namespace orvexa::vdriver {
namespace {

using ::testing::DoubleNear;
using ::testing::HasSubstr;
using ::testing::Optional;

// A card whose fan tops out at 3000 rpm; the percentages in the target tests are fractions of it.
GpuDescription Card() {
    GpuDescription gpu;
    gpu.thermal.maxFanRpm = 3000;
    return gpu;
}

// A device of one model on a card of its own, spoken to one register byte at a time.
class FanControllerTest : public ::testing::Test {
  protected:
    // Fills description_ for port 2 at the given address and builds the device through
    // MakeI2cDevice over model_. If no device comes back, the failure shows the factory's error
    // text. Calling it again replaces device_.
    void Make(const std::string& modelName, std::uint8_t address = 0x5C,
              std::map<std::string, double> options = {}) {
        description_.port = 2;
        description_.address = address;
        description_.model = modelName;
        description_.options = std::move(options);
        std::string error;
        device_ = MakeI2cDevice(description_, DeviceContext{model_}, error);
        ASSERT_NE(device_, nullptr) << error;
    }
    // One-byte read at one register; the device must acknowledge.
    std::uint8_t Read(std::uint8_t reg) {
        const std::uint8_t registerByte[] = {reg};
        std::uint8_t value[1] = {};
        EXPECT_TRUE(device_->Read(registerByte, value));
        return value[0];
    }
    // One-byte write to one register; the device must acknowledge.
    void Write(std::uint8_t reg, std::uint8_t value) {
        const std::uint8_t registerByte[] = {reg};
        const std::uint8_t data[] = {value};
        EXPECT_TRUE(device_->Write(registerByte, data));
    }

    I2cDeviceDescription description_;
    LiveModel model_{Card()};
    std::unique_ptr<I2cDevice> device_;
};

// --- slot-0 controller --------------------------------------------------------------------------

using Slot0Controller = FanControllerTest;

// Register 0x04 echoes whichever address the controller was made at.
TEST_F(Slot0Controller, AnswersRegister4WithItsOwnAddress) {
    for (const std::uint8_t address : {std::uint8_t{0x5C}, std::uint8_t{0x5A}}) {
        Make("slot0-fan-controller", address);
        EXPECT_EQ(Read(0x04), address);
        EXPECT_EQ(Read(0x3D), 0x00);  // not the slot-1 controller's identity
    }
}

// One sampling case: the pinned GPU temperature, the device options, the byte written to offset
// register 0x64, and the value register 0x14 must then hold.
struct SampleCase {
    double gpuC;
    std::map<std::string, double> options;
    std::uint8_t offsetRegister;
    std::uint8_t expected;
};

class Slot0Sample : public FanControllerTest, public ::testing::WithParamInterface<SampleCase> {};

// Register 0x14 holds the GPU temperature minus sensorBiasC plus the offset byte read as signed,
// rounded and clamped to 0..255. The sample is only taken when bit 2 of command register 0x01 is
// written, after the offset is in place.
TEST_P(Slot0Sample, SetsRegister14FromTheGpuTemperatureBiasAndSignedOffset) {
    Make("slot0-fan-controller", 0x5C, GetParam().options);
    model_.Pin(Reading::TemperatureC, GetParam().gpuC);
    Write(0x64, GetParam().offsetRegister);
    Write(0x01, 0x04);
    EXPECT_EQ(Read(0x14), GetParam().expected);
}

// Worked cases: 63.4 - 4 = 59.4 gives 59, and 63.6 - 4 + 4 rounds to 64. 0xFC is -4, so 50 - 4 - 4
// = 42, while a bias of -3 adds: 70 + 3 + 2 = 75. 2 - 4 clamps to 0, and 250 - 4 + 16 = 262 clamps
// to 255.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Slot0Sample,
    ::testing::Values(SampleCase{63.4, {}, 0x00, 59},  // default bias 4
                      SampleCase{63.6, {}, 0x04, 64},  // rounded, offset cancels the bias
                      SampleCase{50.0, {}, 0xFC, 42},  // offset -4
                      SampleCase{70.0, {{"sensorBiasC", 10}}, 0x00, 60},
                      SampleCase{70.0, {{"sensorBiasC", -3}}, 0x02, 75},
                      SampleCase{2.0, {}, 0x00, 0},        // clamped below
                      SampleCase{250.0, {}, 0x10, 255}));  // clamped above

// 60 is sampled as 56. The later write of 0x03 lacks bit 2, so the 80 pinned afterwards never
// reaches register 0x14.
TEST_F(Slot0Controller, SamplesOnlyWhenBit2IsWritten) {
    Make("slot0-fan-controller");
    model_.Pin(Reading::TemperatureC, 60);
    Write(0x01, 0x04);
    model_.Pin(Reading::TemperatureC, 80);
    Write(0x01, 0x03);
    EXPECT_EQ(Read(0x14), 56);
    EXPECT_EQ(Read(0x01), 0x03);  // the command register itself is plain
}

// The calibration the program runs: the average difference becomes the offset, after which the
// controller reads the GPU temperature.
TEST_F(Slot0Controller, CalibratedOffsetMakesTheSensorReadTheGpuTemperature) {
    Make("slot0-fan-controller");
    model_.Pin(Reading::TemperatureC, 66);
    Write(0x01, 0x04);
    // Under the default bias of 4, 66 is sampled as 62, so the difference is 4.
    const int difference = 66 - Read(0x14);
    // The current offset is read back as a signed byte and the difference added to it, 4 + 0 here;
    // the new sample then reads exactly 66.
    Write(0x64, static_cast<std::uint8_t>(difference + static_cast<std::int8_t>(Read(0x64))));
    Write(0x01, 0x04);
    EXPECT_EQ(Read(0x14), 66);
}

// A 16-bit tach target, written to 0x74 as the high byte and 0x75 as the low byte, and the fan
// percent expected once manual mode is on.
struct TargetCase {
    std::uint16_t target;
    double expectedPercent;  // of the card's 3000 rpm
};

class Slot0Target : public FanControllerTest, public ::testing::WithParamInterface<TargetCase> {};

// The fan runs at 1,500,000 divided by the target, as a percent of 3000 rpm: 1000 gives 1500 rpm
// (50 %), 2727 gives 550 rpm (18.34 %), and a target of 0 stops the fan. Only bit 0 of register
// 0x60 hands the fan to the controller.
TEST_P(Slot0Target, ManualModeRunsTheFanAtTheTargetRpm) {
    Make("slot0-fan-controller");
    Write(0x74, static_cast<std::uint8_t>(GetParam().target >> 8));
    Write(0x75, static_cast<std::uint8_t>(GetParam().target & 0xFF));
    EXPECT_EQ(model_.ManualFanLevel(), std::nullopt);  // targets alone do not take the fan
    Write(0x60, 0x01);
    EXPECT_THAT(model_.ManualFanLevel(), Optional(DoubleNear(GetParam().expectedPercent, 0.01)));
}

INSTANTIATE_TEST_SUITE_P(Targets, Slot0Target,
                         ::testing::Values(TargetCase{1000, 50.0},   // 1500 rpm
                                           TargetCase{500, 100.0},   // 3000 rpm
                                           TargetCase{2727, 18.34},  // 550 rpm
                                           TargetCase{0, 0.0}));     // stopped

// While bit 0 of 0x60 is set, changing just the high byte moves the fan at once. The level is not
// capped at 100: 1,500,000 / 488 = 3073 rpm, which is 102.46 % of 3000. Writing 0x04, with bit 0
// clear, drops the manual level.
TEST_F(Slot0Controller, NewTargetInManualModeMovesTheFanAndClearingBit0ReturnsItToAutomatic) {
    Make("slot0-fan-controller");
    Write(0x74, 0x03);
    Write(0x75, 0xE8);
    Write(0x60, 0x05);
    Write(0x74, 0x01);  // 0x01e8 = 488: 3073 rpm, above the maximum
    EXPECT_THAT(model_.ManualFanLevel(), Optional(DoubleNear(102.46, 0.01)));
    Write(0x60, 0x04);
    EXPECT_EQ(model_.ManualFanLevel(), std::nullopt);
}

// A target written while bit 0 is clear leaves a level set from the driver side untouched.
TEST_F(Slot0Controller, AutomaticModeLeavesTheDriverLevelAlone) {
    Make("slot0-fan-controller");
    model_.SetManualFanLevel(70);
    Write(0x60, 0x00);
    Write(0x74, 0x02);
    EXPECT_THAT(model_.ManualFanLevel(), Optional(70.0));
}

// Described registers take effect when the device is made: mode bit 0 set and target 0x03E8 = 1000
// give 1500 rpm, 50 %, before any write.
TEST_F(Slot0Controller, DescribedManualModeTakesTheFanFromTheStart) {
    description_.registers[0x60] = 0x01;
    description_.registers[0x74] = 0x03;
    description_.registers[0x75] = 0xE8;
    Make("slot0-fan-controller");
    EXPECT_THAT(model_.ManualFanLevel(), Optional(DoubleNear(50.0, 0.01)));
}

// Registers 0x16 and 0x17 hold the high and low byte of the same count the target uses: 1500 rpm
// reads 0x03E8 = 1000, and a stopped fan reads 0.
TEST_F(Slot0Controller, TachRegistersGiveTheCountOfTheCurrentRpm) {
    Make("slot0-fan-controller");
    model_.Pin(Reading::FanRpm, 1500);
    EXPECT_EQ(Read(0x16), 0x03);
    EXPECT_EQ(Read(0x17), 0xE8);
    model_.Pin(Reading::FanRpm, 0);
    EXPECT_EQ(Read(0x16), 0x00);
    EXPECT_EQ(Read(0x17), 0x00);
}

// --- slot-1 controller, at both register bases -----------------------------------------------

struct RegisterBase {
    int base;
    std::uint8_t mode;
    std::uint8_t level;
    std::uint8_t saved;
};

// Each parameter gives the registerBase option and the mode, level and saved-value registers it
// puts in use. Base 0 uses 0x5C, 0x30 and 0x38; base 1 uses 0x5D, 0x31 and 0x39.
class Slot1Controller : public FanControllerTest,
                        public ::testing::WithParamInterface<RegisterBase> {
  protected:
    // Adds the parameter's registerBase to any other options and makes the device at 0x5C.
    void MakeSlot1(std::map<std::string, double> options = {}) {
        options["registerBase"] = GetParam().base;
        Make("slot1-fan-controller", 0x5C, std::move(options));
    }
};

// Registers 0x3D and 0x3E read 's' and 'A' at both bases.
TEST_P(Slot1Controller, IdentifiesItselfAsSA) {
    MakeSlot1();
    EXPECT_EQ(Read(0x3D), 's');
    EXPECT_EQ(Read(0x3E), 'A');
    EXPECT_EQ(Read(0x04), 0x00);  // not the slot-0 controller's address echo
}

// Bit 5 of the mode byte selects manual mode, in which the level register is the fan level out of
// 255: 0x80 = 128 gives 50.2 % and 0xFF gives 100 %. Writing the level does nothing until the mode
// is written.
TEST_P(Slot1Controller, ManualModeRunsTheFanAtTheLevelRegister) {
    MakeSlot1();
    Write(GetParam().level, 0x80);
    EXPECT_EQ(model_.ManualFanLevel(), std::nullopt);
    Write(GetParam().mode, 0x40 | 0xE0);
    EXPECT_THAT(model_.ManualFanLevel(), Optional(DoubleNear(50.2, 0.01)));
    Write(GetParam().level, 0xFF);
    EXPECT_THAT(model_.ManualFanLevel(), Optional(DoubleNear(100.0, 0.01)));
    EXPECT_EQ(Read(GetParam().level), 0xFF);
    Write(GetParam().mode, 0x40 | 0xC0);  // bit 5 clear: automatic again
    EXPECT_EQ(model_.ManualFanLevel(), std::nullopt);
}

// In automatic mode the level register reads the current fan percent scaled to 255 and rounded. 50
// % is 127.5 and reads 128; 30 % is 76.5 and reads 77.
TEST_P(Slot1Controller, AutomaticLevelRegisterReadsTheCurrentFan) {
    MakeSlot1();
    for (const auto& [percent, expected] :
         {std::pair{50.0, 128}, std::pair{100.0, 255}, std::pair{30.0, 77}}) {
        model_.Pin(Reading::FanLevelPercent, percent);
        EXPECT_EQ(Read(GetParam().level), expected) << percent;
    }
}

// At the chosen base, 0xE0 would select manual mode; the other base's mode register is ordinary
// storage and only reads the byte back.
TEST_P(Slot1Controller, RegistersOfTheOtherBaseArePlain) {
    MakeSlot1();
    const std::uint8_t otherMode = GetParam().base == 0 ? 0x5D : 0x5C;
    Write(otherMode, 0xE0);
    EXPECT_EQ(model_.ManualFanLevel(), std::nullopt);
    EXPECT_EQ(Read(otherMode), 0xE0);
}

// With tachEcho on, register 0x28 gives 5,400,000 divided by the rpm, capped at 254, and 0x29
// reads 0. 27000 rpm gives 200 and 54000 gives 100, while 2000 rpm (2700) and a stopped fan both
// read 254. With tachEcho off, both registers read 0xFF.
TEST_P(Slot1Controller, TachEchoGivesThePeriodOrNothing) {
    MakeSlot1({{"tachEcho", 1}});
    for (const auto& [rpm, expected] : {std::pair{27000.0, 200}, std::pair{54000.0, 100},
                                        std::pair{2000.0, 254}, std::pair{0.0, 254}}) {
        model_.Pin(Reading::FanRpm, rpm);
        EXPECT_EQ(Read(0x28), expected) << rpm;
        EXPECT_EQ(Read(0x29), 0x00);
    }
    MakeSlot1({{"tachEcho", 0}});
    EXPECT_EQ(Read(0x28), 0xFF);
    EXPECT_EQ(Read(0x29), 0xFF);
}

// Writing 0xFF leaves the saved value to be read back, while any other byte written is stored as
// the new saved value. The savedValue option sets the starting value in place of the 0xA6 preset.
TEST_P(Slot1Controller, SavedValueRegisterReportsAndStoresTheSavedValue) {
    MakeSlot1();
    Write(GetParam().saved, 0xFF);
    EXPECT_EQ(Read(GetParam().saved), 0xA6);
    Write(GetParam().saved, 0x93);
    Write(GetParam().saved, 0xFF);
    EXPECT_EQ(Read(GetParam().saved), 0x93);

    MakeSlot1({{"savedValue", 0x21}});
    Write(GetParam().saved, 0xFF);
    EXPECT_EQ(Read(GetParam().saved), 0x21);  // bit 7 clear: the program keeps none
}

// The name generator calls the two instances Base0 and Base1.
INSTANTIATE_TEST_SUITE_P(Bases, Slot1Controller,
                         ::testing::Values(RegisterBase{0, 0x5C, 0x30, 0x38},
                                           RegisterBase{1, 0x5D, 0x31, 0x39}),
                         [](const auto& base) { return "Base" + std::to_string(base.param.base); });

// describedRegisters marks 0x3D as given by the description, so its 0 replaces the preset 's',
// while 0x3E keeps the preset 'A'.
TEST_F(FanControllerTest, Slot1IdentityFromTheDescriptionOverridesThePreset) {
    description_.registers[0x3D] = 0x00;
    description_.describedRegisters.set(0x3D);
    Make("slot1-fan-controller");
    EXPECT_EQ(Read(0x3D), 0x00);
    EXPECT_EQ(Read(0x3E), 'A');
}

// --- options -------------------------------------------------------------------------------------

struct BadOptions {
    const char* model;
    std::map<std::string, double> options;
    const char* field;
};

// Each case builds a device from a description that sets only the model and the options. It
// expects no device and an error naming the option as options.<name>.
class RefusedOptions : public ::testing::TestWithParam<BadOptions> {};

TEST_P(RefusedOptions, NameTheOption) {
    I2cDeviceDescription description;
    description.model = GetParam().model;
    description.options = GetParam().options;
    LiveModel model{Card()};
    std::string error;
    EXPECT_EQ(MakeI2cDevice(description, DeviceContext{model}, error), nullptr);
    EXPECT_THAT(error, HasSubstr(GetParam().field));
}

// Refused: registerBase 2 (the tests above use 0 and 1), a tachEcho that is not whole, a
// savedValue past one byte, and an option name in the wrong case. Also refused: a sensorBiasC of
// 200, and registerBase on the registers model.
INSTANTIATE_TEST_SUITE_P(
    Options, RefusedOptions,
    ::testing::Values(
        BadOptions{"slot1-fan-controller", {{"registerBase", 2}}, "options.registerBase"},
        BadOptions{"slot1-fan-controller", {{"tachEcho", 0.5}}, "options.tachEcho"},
        BadOptions{"slot1-fan-controller", {{"savedValue", 256}}, "options.savedValue"},
        BadOptions{"slot1-fan-controller", {{"tachecho", 1}}, "options.tachecho"},
        BadOptions{"slot0-fan-controller", {{"sensorBiasC", 200}}, "options.sensorBiasC"},
        BadOptions{"registers", {{"registerBase", 1}}, "options.registerBase"}));

}  // namespace
}  // namespace orvexa::vdriver
