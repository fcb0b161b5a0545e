// The on-card voltage controllers on the virtual machines that carry them: the exact I2C
// transfers of every write with its clamping, the slot-2 VID register selection, the slot-7
// latch, and the 0xD8 write and restore sequences with a failure injected at each branch.
#include "gpu/devices/voltage_controllers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "fake_platform.h"
#include "gpu/devices/vid_registers.h"
#include "gpu/sensors.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using test::I2cLines;
using test::Shipped;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parameterised cases carry a name for the test's name.
struct NameOfCaseFn {
    // gtest hands over a TestParamInfo whose param is the case struct; its name becomes the suffix
    // of the test's name, so names within one instantiation must differ and use only letters,
    // digits and underscores.
    template <typename Info>
    std::string operator()(const Info& param) const {
        return param.param.name;
    }
};
// Passed as the last argument of each INSTANTIATE_TEST_SUITE_P below.
constexpr NameOfCaseFn NameOfCase;

// One transfer as the trace shows it.
struct Transfer {
    char direction;  // 'r' or 'w'
    int reg;
    // Hex bytes as the trace prints them, two lowercase digits per byte, so "7d83" is two bytes.
    std::string data;
};

// Builds the expected trace line for one transfer on GPU 0; result is the status the trace
// reports, 0 for success and -1 for a failed attempt. A failed read prints empty data because
// nothing came back, while a failed write still prints the bytes it tried to send. Example:
// Line(3, 0xE0, {'w', 0x16, "2c"}) gives "i2c w gpu=0 port=3 addr=0xe0 reg=16 data=2c status=0".
std::string Line(int port, int address, const Transfer& t, int result = 0) {
    const std::string data = t.direction == 'r' && result != 0 ? "" : t.data;
    char line[128];
    std::snprintf(line, sizeof(line), "i2c %c gpu=0 port=%d addr=0x%02x reg=%02x data=%s status=%d",
                  t.direction, port, address, t.reg, data.c_str(), result);
    return line;
}

// Arms faults by transfer number: the table takes the GPU's I2C lock once per transfer, plain
// attempt and extended retry together, so the lock puts two faults in front of the transfer it
// guards.
class FaultArmingLock final : public platform::TimedLock {
  public:
    // Holds references to the fixture's counters, so FailTransfer re-arms every lock the table has
    // already made; a lock must not outlive the fixture.
    FaultArmingLock(int& taken, const int& failAt) : taken_(taken), failAt_(failAt) {}
    // Counts every take and, when the count reaches failAt, queues two failures ahead of the next
    // transfer. The timeout is ignored and the take always succeeds. With failAt 0 nothing is
    // armed, because the count is at least 1 once incremented after a reset.
    bool TryLockFor(std::chrono::milliseconds /*timeout*/) override {
        if (++taken_ == failAt_) {
            ovd_fail_next_transfer(-1, -1, -1, status::kError);
            ovd_fail_next_transfer(-1, -1, -1, status::kError);
        }
        return true;
    }
    // Nothing to release, since TryLockFor keeps no state beyond the count.
    void Unlock() override {}

  private:
    int& taken_;
    const int& failAt_;
};

// Runs each test against a virtual driver machine, with a table whose locks arm faults on a chosen
// take.
class VoltageControllersTest : public test::VirtualDriverTest {
  protected:
    // The table is dropped first, so its identity thread is stopped and the driver unloaded before
    // the base fixture tears down.
    void TearDown() override {
        Drop();
        test::VirtualDriverTest::TearDown();
    }

    // Can be called again within one test, since the previous table is dropped first. The table is
    // built on the named shipped machine with the recording sleeper and a lock factory that hands
    // each lock the fixture's counters; Initialize and the identity wait finish before any check.
    void Build(const std::string& name) {
        Drop();
        const std::string machine = Shipped(name);
        LoadMachine(machine);
        GpuTableServices services;
        services.api = &api_;
        services.sleeper = &sleeper_;
        services.makeLock = [this] { return std::make_unique<FaultArmingLock>(taken_, failAt_); };
        table_ = std::make_unique<GpuTable>(services);
        ASSERT_EQ(table_->Initialize(), InitializeResult::Ok);
        table_->WaitForIdentity();
        // Clears the probe's transfers, so I2cLines shows only those of the operation under test.
        ovd_clear_events();
        // Resets the take count so faults arm from the first take of the test's operation; failAt_
        // keeps its value, which stays 0 (no faults) until FailTransfer sets it.
        taken_ = 0;
    }
    void Drop() {
        // The identity thread is stopped before the table is destroyed, and the driver is unloaded
        // only after both.
        if (table_) {
            table_->StopIdentityThread();
            table_.reset();
        }
        api_.Unload();
    }
    // The next operation's transfer `number` (from 1) fails.
    void FailTransfer(int number) {
        taken_ = 0;
        failAt_ = number;
    }
    GpuTable& Table() { return *table_; }

    // Loads the virtual driver library from the program folder; Build points each table at this
    // API.
    DriverApi api_{platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                   platform::SystemSleeper()};
    test::RecordingSleeper sleeper_;
    // Shared by reference with every FaultArmingLock the table makes; the lock-count tests read
    // taken_ directly.
    int taken_ = 0;
    int failAt_ = 0;
    std::unique_ptr<GpuTable> table_;
};

// --- single-register controllers -----------------------------------------------------------

struct RegisterWriteCase {
    const char* name;
    const char* machine;
    // The I2C slot that must be present on GPU 0 before the write.
    std::size_t slot;
    std::function<DriverStatus(GpuTable&)> write;
    // The one trace line expected, carrying the clamped byte.
    std::string line;
};

class RegisterWrite : public VoltageControllersTest,
                      public ::testing::WithParamInterface<RegisterWriteCase> {};

// Every case returns kOk even when the value is out of range: it is clamped to the slot's code
// range and sent as one byte. Slot 3 takes 0 to 10, so 11 goes out as 0a; slot 13's standard range
// 64 to 104 turns 63 into 40 and 105 into 68, and its alternative range 80 to 130 turns 131 into
// 82.
TEST_P(RegisterWrite, ClampsToTheControlRangeAndWritesOneByte) {
    const RegisterWriteCase& c = GetParam();
    Build(c.machine);
    ASSERT_TRUE(Table().SlotPresent(0, c.slot));
    EXPECT_EQ(c.write(Table()), status::kOk);
    // Exactly one transfer: no read of the register comes before the write.
    EXPECT_THAT(I2cLines(), ElementsAre(c.line));
}

// The 0x60 controller's step goes to register 0x01 of address 0x60 on GPU 0.
DriverStatus Step60(GpuTable& t, std::size_t slot, int step) {
    return ControllerAt60(t, 0, slot).WriteStep(step);
}
// The memory voltage step goes to register 0x6f of address 0x10.
DriverStatus Memory10(GpuTable& t, int step) {
    return ControllerAt10(t, 0).WriteMemoryVoltage(step);
}
// The auxiliary value goes to register 0x7a of address 0x10, clamped to the range picked by range.
DriverStatus Aux10(GpuTable& t, int value, ControllerAt10::AuxiliaryRange range) {
    return ControllerAt10(t, 0).WriteAuxiliary(value, range);
}
constexpr auto kStandard = ControllerAt10::AuxiliaryRange::Standard;
constexpr auto kAlternative = ControllerAt10::AuxiliaryRange::Alternative;

// Slot 3 on a version-1 transfer with port flag 2; slots 6, 12 and 13 through port id 1.
INSTANTIATE_TEST_SUITE_P(
    Controllers, RegisterWrite,
    ::testing::Values(
        RegisterWriteCase{"Slot3Below", "family_supported_older", 3,
                          [](GpuTable& table) { return Step60(table, 3, -1); },
                          "i2c w gpu=0 port=2 addr=0x60 reg=01 data=00 status=0"},
        RegisterWriteCase{"Slot3Within", "family_supported_older", 3,
                          [](GpuTable& table) { return Step60(table, 3, 7); },
                          "i2c w gpu=0 port=2 addr=0x60 reg=01 data=07 status=0"},
        RegisterWriteCase{"Slot3Above", "family_supported_older", 3,
                          [](GpuTable& table) { return Step60(table, 3, 11); },
                          "i2c w gpu=0 port=2 addr=0x60 reg=01 data=0a status=0"},
        RegisterWriteCase{"Slot6Below", "family_boost1", 6,
                          [](GpuTable& table) { return Step60(table, 6, -2); },
                          "i2c w gpu=0 port=1 addr=0x60 reg=01 data=00 status=0"},
        RegisterWriteCase{"Slot6Above", "family_boost1", 6,
                          [](GpuTable& table) { return Step60(table, 6, 9); },
                          "i2c w gpu=0 port=1 addr=0x60 reg=01 data=04 status=0"},
        RegisterWriteCase{"Slot12Below", "family_boost4", 12,
                          [](GpuTable& table) { return Memory10(table, -1); },
                          "i2c w gpu=0 port=1 addr=0x10 reg=6f data=00 status=0"},
        RegisterWriteCase{"Slot12Above", "family_boost4", 12,
                          [](GpuTable& table) { return Memory10(table, 17); },
                          "i2c w gpu=0 port=1 addr=0x10 reg=6f data=10 status=0"},
        RegisterWriteCase{"Slot13StandardBelow", "family_boost1", 13,
                          [](GpuTable& table) { return Aux10(table, 63, kStandard); },
                          "i2c w gpu=0 port=1 addr=0x10 reg=7a data=40 status=0"},
        RegisterWriteCase{"Slot13StandardAbove", "family_boost1", 13,
                          [](GpuTable& table) { return Aux10(table, 105, kStandard); },
                          "i2c w gpu=0 port=1 addr=0x10 reg=7a data=68 status=0"},
        RegisterWriteCase{"Slot13AlternativeBelow", "family_boost1", 13,
                          [](GpuTable& table) { return Aux10(table, 79, kAlternative); },
                          "i2c w gpu=0 port=1 addr=0x10 reg=7a data=50 status=0"},
        RegisterWriteCase{"Slot13AlternativeAbove", "family_boost1", 13,
                          [](GpuTable& table) { return Aux10(table, 131, kAlternative); },
                          "i2c w gpu=0 port=1 addr=0x10 reg=7a data=82 status=0"}),
    NameOfCase);

// Slot 12 is not one of the 0x60 slots, so the step is refused with kInvalidArgument and no
// transfer is made.
TEST_F(VoltageControllersTest, A60ControllerOutsideSlots3And6WritesNothing) {
    Build("family_boost1");
    EXPECT_EQ(Step60(Table(), 12, 1), status::kInvalidArgument);
    EXPECT_THAT(I2cLines(), IsEmpty());
}

// Each Build replaces the table, so each machine is checked on a fresh one.
TEST_F(VoltageControllersTest, MemoryVoltageComesFromSlot6ElseSlot12) {
    Build("family_boost1");
    EXPECT_EQ(MemoryVoltageSlot(Table(), 0), std::optional<std::size_t>(6));
    Build("family_boost4");
    // A zero address makes slot 6 count as absent, which lets the lookup fall through to slot 12.
    Table().Record(0).i2cSlots[6].address = 0;  // as if its 0x60 had not answered the probe
    EXPECT_EQ(MemoryVoltageSlot(Table(), 0), std::optional<std::size_t>(12));
    Build("family_boost2");
    // A machine with neither slot has no memory voltage control.
    EXPECT_EQ(MemoryVoltageSlot(Table(), 0), std::nullopt);
}

// No machine is loaded: OnCardControlOf answers from the slot number alone. These are the limits
// the register writes above clamp to.
TEST(OnCardControls, KeepTheCodeRangeOfEverySlot) {
    struct Expected {
        std::size_t slot;
        VoltageControl control;
        int minimum;
        int maximum;
    };
    for (const Expected& e : {Expected{2, VoltageControl::GpuVoltage, 44, 76},
                              Expected{3, VoltageControl::GpuVoltage, 0, 10},
                              Expected{5, VoltageControl::GpuVoltage, 111, 143},
                              Expected{7, VoltageControl::GpuVoltage, 0, 25},
                              Expected{6, VoltageControl::MemoryVoltage, 0, 4},
                              Expected{12, VoltageControl::MemoryVoltage, 0, 16},
                              Expected{13, VoltageControl::Auxiliary, 64, 104},
                              Expected{14, VoltageControl::Auxiliary, 100, 200}}) {
        const auto control = OnCardControlOf(e.slot);
        ASSERT_TRUE(control) << e.slot;
        EXPECT_EQ(control->control, e.control) << e.slot;
        EXPECT_EQ(control->codes.minimum, e.minimum) << e.slot;
        EXPECT_EQ(control->codes.maximum, e.maximum) << e.slot;
    }
    // Slot 13's second range is the one AuxiliaryRange::Alternative selects.
    EXPECT_EQ(OnCardControlOf(13)->alternativeCodes->minimum, 80);
    EXPECT_EQ(OnCardControlOf(13)->alternativeCodes->maximum, 130);
    // Slot 0 has no on-card control, so the lookup gives nullopt.
    EXPECT_EQ(OnCardControlOf(0), std::nullopt);
}

// --- slot 2: VID codes to the level's VID register ---------------------------------------------

// Arms faults by transfer number on a bus of its own, for devices whose sequences take the lock
// once: two faults in front of transfer `failAt` (from 1), for the plain attempt and the retry.
class FaultArmingBus final : public I2cBus {
  public:
    // Wraps the GPU's own bus and counts each Read and Write call, so failAt names a transfer even
    // when the device holds the lock across a whole sequence and the lock sees only one take. The
    // two faults cover the plain attempt and its retry, so the transfer fails as a whole and the
    // trace shows it twice.
    FaultArmingBus(GpuTable& table, GpuIndex gpu, int failAt)
        : inner_(table, gpu), failAt_(failAt) {}
    [[nodiscard]] DriverStatus Read(I2cTarget target, std::span<const std::uint8_t> reg,
                                    std::span<std::uint8_t> data) override {
        Arm();
        return inner_.Read(target, reg, data);
    }
    [[nodiscard]] DriverStatus Write(I2cTarget target, std::span<const std::uint8_t> reg,
                                     std::span<const std::uint8_t> data) override {
        Arm();
        return inner_.Write(target, reg, data);
    }

  private:
    // The count starts at 0 and is incremented before the check, so failAt 0 never arms anything
    // and failAt 1 fails the first transfer.
    void Arm() {
        if (++count_ == failAt_) {
            ovd_fail_next_transfer(-1, -1, -1, status::kError);
            ovd_fail_next_transfer(-1, -1, -1, status::kError);
        }
    }
    GpuI2cBus inner_;
    int failAt_;
    int count_ = 0;
};

constexpr int kVidPort = 3;  // family_legacy_a: version 1, port flag 3
constexpr int kVidAddress = 0xE0;

struct VidSelectionCase {
    const char* name;
    int level;
    int select;  // register 0x1C
    // The register that must receive the code.
    int written;
    int otherLevel;
    // The register the other level holds afterwards, or nullopt when it is left unknown.
    std::optional<std::uint8_t> otherRegister;
};

class VidSelection : public VoltageControllersTest,
                     public ::testing::WithParamInterface<VidSelectionCase> {};

// 1000 mV is code 44. The controller's selection decides the level's register; the other level
// takes the neighbour only where the controller has one.
TEST_P(VidSelection, WritesTheCodeToTheSelectedRegisterAndGivesTheOtherLevelItsNeighbour) {
    // Bits 4 and 5 of register 0x1C add 0 to 3 to register 0x15, so 0x00 selects 0x15, 0x20
    // selects 0x17 and 0xD1 selects 0x16. Level 1 gets the next register as its neighbour and
    // level 2 the previous one, except at the ends: level 1 on 0x18 and level 2 on 0x15 leave the
    // other level unknown.
    const VidSelectionCase& c = GetParam();
    Build("family_legacy_a");
    // Forgetting the registers forces the write to read 0x1C first instead of using what the probe
    // recorded.
    Table().Record(0).vidRegisters.Forget();  // no level set up yet
    // Puts the selection into the machine's 0x1C register, where the controller will read it back.
    ASSERT_EQ(ovd_poke_register(0, kVidPort, kVidAddress, 0x1C, c.select), 0);
    EXPECT_EQ(VidController(Table(), 0).WriteLevelVoltage(c.level, 1000.0), status::kOk);
    // Two hex digits and the terminator, matching the trace's data for the one byte read.
    char select[3];
    std::snprintf(select, sizeof(select), "%02x", c.select);
    // The read of 0x1C comes first and shows the poked value; the write then sends 2c, code 44, to
    // the selected register.
    EXPECT_THAT(I2cLines(), ElementsAre(Line(kVidPort, kVidAddress, {'r', 0x1C, select}),
                                        Line(kVidPort, kVidAddress, {'w', c.written, "2c"})));
    // Both levels' registers come from the one selection read; the VidCode cases show that a
    // recorded register needs no read before the write.
    EXPECT_EQ(VidRegisterOf(Table(), 0, c.level), std::optional<std::uint8_t>(c.written));
    EXPECT_EQ(VidRegisterOf(Table(), 0, c.otherLevel), c.otherRegister);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, VidSelection,
    ::testing::Values(VidSelectionCase{"Level1At15", 1, 0x00, 0x15, 2, 0x16},
                      VidSelectionCase{"Level1At17", 1, 0x20, 0x17, 2, 0x18},
                      VidSelectionCase{"Level1At18HasNoNeighbour", 1, 0x30, 0x18, 2, std::nullopt},
                      VidSelectionCase{"Level2At18", 2, 0x30, 0x18, 1, 0x17},
                      VidSelectionCase{"Level2At16", 2, 0xD1, 0x16, 1, 0x15},  // other bits ignored
                      VidSelectionCase{"Level2At15HasNoNeighbour", 2, 0x00, 0x15, 1, std::nullopt}),
    NameOfCase);

struct VidCodeCase {
    const char* name;
    int level;
    double millivolts;
    DriverStatus result;
    // The trace lines expected; empty when the write is refused before any transfer.
    std::vector<std::string> lines;
};

class VidCode : public VoltageControllersTest, public ::testing::WithParamInterface<VidCodeCase> {};

// The probe set the registers up already: level 1 runs on 0x16 (0x1C = 0x10), level 2 on 0x17.
TEST_P(VidCode, ClampsTheCodeToLevels1And2Range) {
    // No 0x1C read appears because the probe already recorded both registers. The millivolts
    // become a code first and only then are clamped to slot 2's codes 44 to 76: 900 mV is code 36
    // and goes out as 2c, 1206 mV lies within half a step of 1200 mV and gives 3c, and 1600 mV is
    // code 92, clamped to 4c. 2100 mV lies past the last code, so there is nothing to clamp and
    // the write is refused.
    const VidCodeCase& c = GetParam();
    Build("family_legacy_a");
    EXPECT_EQ(VidController(Table(), 0).WriteLevelVoltage(c.level, c.millivolts), c.result);
    EXPECT_EQ(I2cLines(), c.lines);
}

// One expected write of code to reg on the VID controller.
std::vector<std::string> VidWrite(int reg, const std::string& code) {
    return {Line(kVidPort, kVidAddress, {'w', reg, code})};
}

INSTANTIATE_TEST_SUITE_P(
    Codes, VidCode,
    ::testing::Values(
        VidCodeCase{"BelowRange", 1, 900.0, status::kOk, VidWrite(0x16, "2c")},
        VidCodeCase{"Lowest", 1, 1000.0, status::kOk, VidWrite(0x16, "2c")},
        VidCodeCase{"HalfStepRoundsToCode", 2, 1206.0, status::kOk, VidWrite(0x17, "3c")},
        VidCodeCase{"Highest", 2, 1400.0, status::kOk, VidWrite(0x17, "4c")},
        VidCodeCase{"AboveRange", 2, 1600.0, status::kOk, VidWrite(0x17, "4c")},
        VidCodeCase{"NoSuchCode", 1, 2100.0, status::kInvalidArgument, {}},
        VidCodeCase{"Level3HasNoVidControl", 3, 1000.0, status::kInvalidArgument, {}}),
    NameOfCase);

// The read of 0x1C fails on both attempts, so neither level's register is learned, no write
// follows and the call reports kError.
TEST_F(VoltageControllersTest, AFailedSelectionReadLeavesTheLevelUnknownAndWritesNothing) {
    Build("family_legacy_a");
    Table().Record(0).vidRegisters.Forget();
    FailTransfer(1);
    EXPECT_EQ(VidController(Table(), 0).WriteLevelVoltage(1, 1000.0), status::kError);
    EXPECT_THAT(I2cLines(), ElementsAre(Line(kVidPort, kVidAddress, {'r', 0x1C, ""}, -1),
                                        Line(kVidPort, kVidAddress, {'r', 0x1C, ""}, -1)));
    // The level stays unknown, so a later write has to read the selection again.
    EXPECT_FALSE(Table().Record(0).vidRegisters.Known(1));
}

// The board voltage reads the selected register, so a write to the level in use shows at once.
TEST_F(VoltageControllersTest, TheBoardVoltageReadsTheWrittenCode) {
    // 1100 mV is code 52, written to level 1's register; reading it back as 1.1 V shows that level
    // 1's register is the selected one on this machine.
    Build("family_legacy_a");
    ASSERT_EQ(VidController(Table(), 0).WriteLevelVoltage(1, 1100.0), status::kOk);
    float volts = 0;
    ASSERT_EQ(ReadBoardVoltage(Table(), 0, volts), status::kOk);
    EXPECT_FLOAT_EQ(volts, 1.1f);
}

// --- slot 7: the latch ---------------------------------------------------------------------

constexpr int kLatchedPort = 0;  // family_older_no_slots: version 1, port flag 0

struct LatchCase {
    const char* name;
    int code;
    // Transfer number from 1 that FaultArmingBus fails, or 0 for none.
    int failAt;
    // The transfers expected in order; a sequence that stops early lists only the ones that
    // happened.
    std::vector<Transfer> transfers;
    int codeInUse;  // register 0x15 afterwards
};

class Latch : public VoltageControllersTest, public ::testing::WithParamInterface<LatchCase> {};

// The code is clamped to slot 7's range 0 to 25, so 40 is staged as 19 and -4 as 00. Register 0x15
// takes the code only when all four transfers succeed; any failure leaves the machine's starting
// value. A failed staging, key write or control read ends the sequence at once, while a failed
// final write still shows all four transfers.
TEST_P(Latch, StagesTheCodeOpensTheLatchAndSetsBit3OfRegister19) {
    const LatchCase& c = GetParam();
    Build("family_older_no_slots");
    ASSERT_TRUE(Table().SlotPresent(0, 7));
    // Faults go through the bus wrapper because the latch sequence takes the lock only once.
    FaultArmingBus bus(Table(), 0, c.failAt);
    EXPECT_EQ(LatchedVidController(bus).WriteCode(c.code),
              c.failAt == 0 ? status::kOk : status::kError);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.transfers.size(); ++i) {
        // Numbers from 1, as FaultArmingBus counts; the failed transfer is listed twice, for the
        // attempt and the retry.
        const bool failed = static_cast<int>(i) + 1 == c.failAt;
        expected.push_back(Line(kLatchedPort, kVidAddress, c.transfers[i], failed ? -1 : 0));
        if (failed) {
            expected.push_back(expected.back());
        }
    }
    EXPECT_EQ(I2cLines(), expected);
    EXPECT_EQ(ovd_peek_register(0, kLatchedPort, kVidAddress, 0x15), c.codeInUse);
}

// Stages 19 in 0x18, sends the fixed byte to 0x1D, then reads 0x19 and writes it back with bit 3
// (08) set over the read value 00.
const std::vector<Transfer> kLatchAll{
    {'w', 0x18, "19"}, {'w', 0x1D, "55"}, {'r', 0x19, "00"}, {'w', 0x19, "08"}};

INSTANTIATE_TEST_SUITE_P(
    Codes, Latch,
    ::testing::Values(
        LatchCase{"AboveRange", 40, 0, kLatchAll, 25},
        LatchCase{"BelowRange",
                  -4,
                  0,
                  {{'w', 0x18, "00"}, {'w', 0x1D, "55"}, {'r', 0x19, "00"}, {'w', 0x19, "08"}},
                  0},
        LatchCase{"StagingFails", 25, 1, {{'w', 0x18, "19"}}, 0x2E},
        LatchCase{"KeyFails", 25, 2, {{'w', 0x18, "19"}, {'w', 0x1D, "55"}}, 0x2E},
        // A control register that could not be read is not written back from a guess.
        LatchCase{"ControlReadFails",
                  25,
                  3,
                  {{'w', 0x18, "19"}, {'w', 0x1D, "55"}, {'r', 0x19, ""}},
                  0x2E},
        LatchCase{"TakeFails", 25, 4, kLatchAll, 0x2E}),
    NameOfCase);

// --- slot 14: the device at 0xD8 -------------------------------------------------------------

constexpr int kD8Port = 1;  // family_offset_clock: port id 1
constexpr int kD8Address = 0xD8;
constexpr int kDefaultLevel = 150;  // the model's default

// The transfers of a whole sequence, numbered from 1; a case names the one that fails, the ones
// that follow from it and do not happen, and the data that reads differently because of it.
struct SequenceCase {
    const char* name;
    // Transfer number from 1 that fails, 0 for none.
    int failAt;
    // Transfers that never happen because of the failure.
    std::set<int> skipped;
    // Transfer number mapped to the data it shows in place of the listed data.
    std::map<int, std::string> changedData;
    // The protectionLost flag the write is expected to report.
    bool message;
    // The level read back through the table after the sequence.
    int levelAfter;
};

// Walks the full sequence by number: skipped transfers are dropped, changed data replaces the
// listed data, and the failed transfer is listed twice with status -1. For ProtectionRead (fail 4,
// skip 5), transfer 4 shows twice as a failed read with empty data, 5 is absent, and 13 and 14
// show 0000 in place of 00a0 and 0080.
std::vector<std::string> SequenceLines(const std::vector<Transfer>& all, const SequenceCase& c) {
    std::vector<std::string> lines;
    for (int number = 1; number <= static_cast<int>(all.size()); ++number) {
        if (c.skipped.contains(number)) {
            continue;
        }
        Transfer t = all[static_cast<std::size_t>(number - 1)];
        if (const auto changed = c.changedData.find(number); changed != c.changedData.end()) {
            t.data = changed->second;
        }
        const bool failed = number == c.failAt;
        lines.push_back(Line(kD8Port, kD8Address, t, failed ? -1 : 0));
        if (failed) {
            lines.push_back(lines.back());  // the extended retry
        }
    }
    return lines;
}

// Adds a read-back of the 0xD8 device's level to the fixture.
class D8Test : public VoltageControllersTest {
  protected:
    // FailTransfer(0) turns faults off and resets the take count, so the read-back is not hit by
    // the case's fault. The level starts at -1 so a failed read cannot pass as a real level.
    int LevelNow() {
        FailTransfer(0);
        int level = -1;
        EXPECT_EQ(ControllerAtD8(Table(), 0).ReadLevel(level), status::kOk);
        return level;
    }
};

// Level 180 (0xb4) on a device whose page registers start at 0.
const std::vector<Transfer> kWriteSequence{
    {'w', 0x00, "32"}, {'w', 0x18, "7d83"},                       // 1-2 unlock
    {'w', 0x00, "20"}, {'r', 0x27, "0000"}, {'w', 0x27, "00a0"},  // 3-5 protection
    {'w', 0x00, "22"}, {'r', 0x20, "0000"}, {'w', 0x20, "3000"},  // 6-8 limits
    {'w', 0x00, "22"}, {'r', 0x3D, "0000"}, {'w', 0x3D, "80ff"},  // 9-11 response
    {'w', 0x00, "20"}, {'r', 0x27, "00a0"}, {'w', 0x27, "0080"},  // 12-14
    {'w', 0x00, "70"}, {'w', 0x06, "b4"},   {'w', 0x02, "00"},   {'w', 0x01, "02"}};  // 15-18 level

class D8Write : public D8Test, public ::testing::WithParamInterface<SequenceCase> {};

// A failure in the unlock, protection, limits or response steps lets the sequence go on, though
// the call still reports kError; one in transfers 15 to 18 ends it and the level never takes. A
// failed page select skips the read and write on that page. Transfers 12 to 14 run only after the
// response step succeeds and read back the protection word from transfer 5, so without that write
// they read and write 0000. Only a failed protection write sets protectionLost.
TEST_P(D8Write, GoesOnPastEarlyFailuresAndEndsAtAFailureWhileApplyingTheLevel) {
    const SequenceCase& c = GetParam();
    Build("family_offset_clock");
    ASSERT_TRUE(Table().SlotPresent(0, 14));
    FaultArmingBus bus(Table(), 0, c.failAt);
    // Built on the fault bus rather than the table, so failAt counts transfers inside the single
    // lock take.
    const ControllerAtD8::LevelWrite write = ControllerAtD8(bus).WriteLevel(180);
    EXPECT_EQ(write.status, c.failAt == 0 ? status::kOk : status::kError);
    EXPECT_EQ(I2cLines(), SequenceLines(kWriteSequence, c));
    EXPECT_EQ(write.protectionLost, c.message);
    // Read back through the table with faults off; 150 means the level never took.
    EXPECT_EQ(LevelNow(), c.levelAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Branches, D8Write,
    ::testing::Values(
        SequenceCase{"AllSucceed", 0, {}, {}, false, 180},
        // Still locked: the device ignores the level.
        SequenceCase{"UnlockPage", 1, {2}, {}, false, kDefaultLevel},
        SequenceCase{"ProtectionPage", 3, {4, 5}, {{13, "0000"}, {14, "0000"}}, false, 180},
        SequenceCase{"ProtectionRead", 4, {5}, {{13, "0000"}, {14, "0000"}}, false, 180},
        SequenceCase{"ProtectionWrite", 5, {}, {{13, "0000"}, {14, "0000"}}, true, 180},
        SequenceCase{"LimitsPage", 6, {7, 8}, {}, false, 180},
        SequenceCase{"LimitsRead", 7, {8}, {}, false, 180},
        SequenceCase{"ResponsePage", 9, {10, 11, 12, 13, 14}, {}, false, 180},
        SequenceCase{"ResponseRead", 10, {11, 12, 13, 14}, {}, false, 180},
        SequenceCase{"ResponseWrite", 11, {12, 13, 14}, {}, false, 180},
        SequenceCase{"LatchPage", 12, {13, 14}, {}, false, 180},
        SequenceCase{"LatchRead", 13, {14}, {}, false, 180},
        SequenceCase{"OutputPage", 15, {16, 17, 18}, {}, false, kDefaultLevel},
        SequenceCase{"Level", 16, {17, 18}, {}, false, kDefaultLevel},
        SequenceCase{"OnOffConfig", 17, {18}, {}, false, kDefaultLevel},
        SequenceCase{"Operation", 18, {}, {}, false, kDefaultLevel}),
    NameOfCase);

// Register 0x20 on page 0x22 is first set to 01 40 through the table; the write's
// read-modify-write then reads 0140 and writes 3140, keeping the bits beside the ones it sets.
TEST_F(D8Test, WriteKeepsTheBitsItDoesNotSet) {
    Build("family_offset_clock");
    const std::uint8_t page[] = {0x00};
    const std::uint8_t limitsPage[] = {0x22};
    const std::uint8_t limits[] = {0x20};
    const std::uint8_t word[] = {0x01, 0x40};
    ASSERT_EQ(Table().I2cWrite(0, I2cTarget::Slot(14), page, limitsPage), status::kOk);
    ASSERT_EQ(Table().I2cWrite(0, I2cTarget::Slot(14), limits, word), status::kOk);
    // Clears the set-up writes, so indices 6 and 7 are transfers 7 and 8 of the write sequence.
    ovd_clear_events();
    ASSERT_EQ(ControllerAtD8(Table(), 0).WriteLevel(180).status, status::kOk);
    EXPECT_EQ(I2cLines()[6], Line(kD8Port, kD8Address, {'r', 0x20, "0140"}));
    EXPECT_EQ(I2cLines()[7], Line(kD8Port, kD8Address, {'w', 0x20, "3140"}));
}

// Restoring after level 180 was applied.
const std::vector<Transfer> kRestoreSequence{{'w', 0x00, "32"}, {'w', 0x18, "7d83"},  // 1-2 unlock
                                             {'w', 0x00, "70"}, {'w', 0x01, "03"},
                                             {'w', 0x06, "00"}, {'w', 0x02, "00"},  // 3-6 default
                                             {'w', 0x00, "32"}, {'r', 0x22, "0000"}};  // 7-8 status

class D8Restore : public D8Test, public ::testing::WithParamInterface<SequenceCase> {};

// Level 180 is written first so the restore has something to undo. A failed output page select or
// operation write skips the remaining default steps and leaves 180; once the operation write has
// gone through, the level is back at 150 even if the later level or on-off config write fails. The
// status page and read at 7 and 8 run whatever failed before them, and any failure reports kError.
TEST_P(D8Restore, WritesEachStepOnlyAfterTheOneBefore) {
    const SequenceCase& c = GetParam();
    Build("family_offset_clock");
    ASSERT_EQ(ControllerAtD8(Table(), 0).WriteLevel(180).status, status::kOk);
    // Clears the write's transfers so only the restore's are compared.
    ovd_clear_events();
    FaultArmingBus bus(Table(), 0, c.failAt);
    EXPECT_EQ(ControllerAtD8(bus).Restore(), c.failAt == 0 ? status::kOk : status::kError);
    EXPECT_EQ(I2cLines(), SequenceLines(kRestoreSequence, c));
    EXPECT_EQ(LevelNow(), c.levelAfter);
}

// The unlock word stays from the write before, so a failed unlock still lets the default through.
INSTANTIATE_TEST_SUITE_P(
    Branches, D8Restore,
    ::testing::Values(SequenceCase{"AllSucceed", 0, {}, {}, false, kDefaultLevel},
                      SequenceCase{"UnlockPage", 1, {2}, {}, false, kDefaultLevel},
                      SequenceCase{"OutputPage", 3, {4, 5, 6}, {}, false, 180},
                      SequenceCase{"Operation", 4, {5, 6}, {}, false, 180},
                      SequenceCase{"Level", 5, {6}, {}, false, kDefaultLevel},
                      SequenceCase{"OnOffConfig", 6, {}, {}, false, kDefaultLevel},
                      SequenceCase{"StatusPage", 7, {8}, {}, false, kDefaultLevel},
                      SequenceCase{"StatusRead", 8, {}, {}, false, kDefaultLevel}),
    NameOfCase);

// Built for a GPU, the device holds the GPU's I2C lock once for each of its sequences, so no
// other thread's transfer can move the page between its select and its use.
TEST_F(D8Test, EachSequenceTakesTheLockOnce) {
    Build("family_offset_clock");
    // Resets taken_ and leaves faults off.
    FailTransfer(0);
    ASSERT_EQ(ControllerAtD8(Table(), 0).WriteLevel(180).status, status::kOk);
    EXPECT_EQ(taken_, 1);
    EXPECT_EQ(I2cLines().size(), kWriteSequence.size());
    ASSERT_EQ(ControllerAtD8(Table(), 0).Restore(), status::kOk);
    int level = 0;
    ASSERT_EQ(ControllerAtD8(Table(), 0).ReadLevel(level), status::kOk);
    EXPECT_EQ(taken_, 3);
}

// The four latch transfers likewise run under a single take.
TEST_F(VoltageControllersTest, TheLatchSequenceTakesTheLockOnce) {
    Build("family_older_no_slots");
    FailTransfer(0);
    ASSERT_EQ(LatchedVidController(Table(), 0).WriteCode(20), status::kOk);
    EXPECT_EQ(taken_, 1);
    EXPECT_EQ(I2cLines().size(), kLatchAll.size());
}

struct ReadLevelCase {
    const char* name;
    bool applied180;
    // Transfer number from 1 that fails, 0 for none.
    int failAt;
    DriverStatus result;
    // Level expected afterwards; -7 means the call left it untouched.
    int level;
    std::vector<Transfer> transfers;
};

class D8Read : public D8Test, public ::testing::WithParamInterface<ReadLevelCase> {};

// The reading is the level × 5 in the low 12 bits; the high bits are status.
TEST_P(D8Read, ShowsTheLow12BitsOfRegister12DividedBy5) {
    // Register 0x12 comes low byte first: ee02 is 0x02ee, 750, which is 150 × 5; after the write,
    // 8483 is 0x8384, whose low 12 bits 0x384 are 900, 180 × 5, with 0x8 in the status bits. A
    // failed page select or read leaves level at its -7 starting value.
    const ReadLevelCase& c = GetParam();
    Build("family_offset_clock");
    if (c.applied180) {
        ASSERT_EQ(ControllerAtD8(Table(), 0).WriteLevel(180).status, status::kOk);
        ovd_clear_events();
    }
    FaultArmingBus bus(Table(), 0, c.failAt);
    int level = -7;
    // ReadLevel selects page 60 and then reads register 0x12.
    EXPECT_EQ(ControllerAtD8(bus).ReadLevel(level), c.result);
    EXPECT_EQ(level, c.level);
    // An inline case carrying only failAt lets SequenceLines list the failed transfer twice.
    EXPECT_EQ(I2cLines(), SequenceLines(c.transfers, {"", c.failAt, {}, {}, false, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Readings, D8Read,
    ::testing::Values(
        ReadLevelCase{"Default", false, 0, status::kOk, 150, {{'w', 0, "60"}, {'r', 0x12, "ee02"}}},
        ReadLevelCase{"AppliedWithStatusBit",
                      true,
                      0,
                      status::kOk,
                      180,
                      {{'w', 0, "60"}, {'r', 0x12, "8483"}}},
        ReadLevelCase{"PageFails", false, 1, status::kError, -7, {{'w', 0, "60"}}},
        ReadLevelCase{
            "ReadFails", false, 2, status::kError, -7, {{'w', 0, "60"}, {'r', 0x12, ""}}}),
    NameOfCase);

}  // namespace
}  // namespace orvexa
