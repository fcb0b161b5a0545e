// The seams under the on-card device classes: the scoped I2C transaction against other threads'
// transfers, the detector table's device-id rows, and the slot-1 controller's moved registers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

#include "gpu/devices/detectors.h"
#include "gpu/devices/i2c_bus.h"
#include "gpu/devices/slot1_fan_controller.h"
#include "gpu/devices/voltage_controllers.h"
#include "gpu_table_fixture.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using test::I2cLines;
using test::Shipped;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- the transaction ---------------------------------------------------------------------------

class TransactionTest : public test::GpuTableFixture {
  protected:
    // A one-byte read of the 0xD8 device's page register from another thread, as the periodic
    // refresh would make it.
    DriverStatus ReadFromAnotherThread() {
        DriverStatus result = status::kOk;
        std::thread reader([&] {
            std::uint8_t value = 0;
            result = Table().ReadRegister(0, kSlot14ControllerAtD8, 0x00, value);
        });
        reader.join();
        return result;
    }
};

TEST_F(TransactionTest, HoldsTheLockAcrossItsTransfersAndOtherThreadsWait) {
    BuildTable(Shipped("family_offset_clock"));
    {
        I2cTransaction transaction(Table(), 0);
        ASSERT_TRUE(transaction.Held());
        ASSERT_TRUE(transaction.Status().Ok());
        const I2cTarget d8 = I2cTarget::Slot(kSlot14ControllerAtD8);
        ASSERT_EQ(transaction.Bus().WriteByte(d8, 0x00, 0x60), status::kOk);
        const auto before = clock_.Now();
        // The other thread waits its whole time-out for the lock the transaction holds.
        EXPECT_EQ(ReadFromAnotherThread(), status::kError);
        EXPECT_EQ(clock_.Now() - before, kI2cLockTimeout);
        std::uint8_t value = 0;
        ASSERT_EQ(transaction.Bus().ReadByte(d8, 0x12, value), status::kOk);
    }
    // Only the transaction's two transfers reached the device, page select and read together.
    EXPECT_THAT(I2cLines(), ElementsAre("i2c w gpu=0 port=1 addr=0xd8 reg=00 data=60 status=0",
                                        "i2c r gpu=0 port=1 addr=0xd8 reg=12 data=ee status=0"));
    EXPECT_EQ(ReadFromAnotherThread(), status::kOk);  // released at the end of the scope
}

TEST_F(TransactionTest, ATimedOutTransactionGivesMinusOneAndMakesNoTransfer) {
    BuildTable(Shipped("family_offset_clock"));
    I2cTransaction holder(Table(), 0);
    ASSERT_TRUE(holder.Held());
    const auto before = clock_.Now();
    std::thread other([&] {
        I2cTransaction late(Table(), 0);
        EXPECT_FALSE(late.Held());
        EXPECT_EQ(late.Status().Code(), status::kError);
        EXPECT_FALSE(late.Status().Operation().empty());
        std::uint8_t value = 0;
        EXPECT_EQ(late.Bus().ReadByte(I2cTarget::Slot(kSlot14ControllerAtD8), 0x00, value),
                  status::kError);
        // A device built for the GPU runs none of its sequence without the lock.
        int level = 0;
        EXPECT_EQ(ControllerAtD8(Table(), 0).ReadLevel(level), status::kError);
    });
    other.join();
    EXPECT_EQ(clock_.Now() - before, 2 * kI2cLockTimeout);
    EXPECT_THAT(I2cLines(), IsEmpty());
}

// --- the detector table ------------------------------------------------------------------------

TEST(SlotDetectors, ProbeInTheFixedOrderOnThePortsOfTheirSlots) {
    std::vector<std::size_t> order;
    for (const SlotDetector& detector : SlotDetectors()) {
        order.push_back(detector.slot);
        EXPECT_EQ(detector.Port(), kSlotDdcPorts[detector.slot]);
    }
    EXPECT_THAT(order, ElementsAre(3, 0, 1, 2, 5, 6, 12, 13, 7, 8, 9, 10, 11, 14));
}

// Rows for every GPU: 0, 1, 5, 13, 8 to 11 and 14; the others only on the device ids they name.
TEST(SlotDetectors, ProbeOnlyTheDeviceIdsTheyName) {
    const std::set<std::size_t> everyGpu{0, 1, 5, 13, 8, 9, 10, 11, 14};
    const std::map<std::uint16_t, std::set<std::size_t>> extraSlots{
        {0x0000, {}},   {0x05E2, {2}},    {0x05E6, {2}},     {0x0CA3, {3}},
        {0x0DE1, {3}},  {0x0E22, {6, 7}}, {0x1244, {6, 7}},  {0x1080, {6}},
        {0x1B82, {6}},  {0x1E07, {6}},    {0x13C2, {6, 12}}, {0x13C0, {6, 12}},
        {0x1380, {12}}, {0x1C03, {12}},   {0x05E0, {}},      {0x1F07, {}},
    };
    for (const auto& [deviceId, extra] : extraSlots) {
        std::set<std::size_t> expected = everyGpu;
        expected.insert(extra.begin(), extra.end());
        std::set<std::size_t> probed;
        for (const SlotDetector& detector : SlotDetectors()) {
            if (detector.AppliesTo(deviceId)) {
                probed.insert(detector.slot);
            }
        }
        EXPECT_EQ(probed, expected) << std::hex << deviceId;
    }
}

// --- the slot-1 controller on a "-F" BIOS ------------------------------------------------------

class Slot1ControllerTest : public test::GpuTableFixture {};

TEST_F(Slot1ControllerTest, TheDashFBaseMovesModeLevelAndSavedValueButNotTheEcho) {
    BuildTable(Shipped("family_bios_f"));
    ASSERT_EQ(Table().FanKind(0), FanControlKind::OnCardControllerF);
    Slot1FanController controller(Table(), 0);
    ASSERT_EQ(controller.SetManual(100, std::uint8_t{0xA6}), status::kOk);
    bool manual = false;
    ASSERT_EQ(controller.ReadManual(manual), status::kOk);
    EXPECT_TRUE(manual);
    int percent = 0;
    ASSERT_EQ(controller.ReadLevelPercent(percent), status::kOk);
    EXPECT_EQ(percent, 100);
    EXPECT_TRUE(controller.EchoAnswers());
    ASSERT_EQ(controller.SetAutomatic(std::uint8_t{0xA6}), status::kOk);
    ASSERT_EQ(controller.ReadManual(manual), status::kOk);
    EXPECT_FALSE(manual);
    const std::vector<std::string> lines = I2cLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 4),
                ElementsAre("i2c w gpu=0 port=2 addr=0x5c reg=39 data=ff status=0",
                            ::testing::HasSubstr("i2c r gpu=0 port=2 addr=0x5c reg=5d"),
                            ::testing::HasSubstr("i2c w gpu=0 port=2 addr=0x5c reg=5d"),
                            "i2c w gpu=0 port=2 addr=0x5c reg=31 data=ff status=0"));
}

TEST_F(Slot1ControllerTest, ALevelOutsidePercentWritesNothing) {
    BuildTable(Shipped("family_bios_f"));
    Slot1FanController controller(Table(), 0);
    EXPECT_EQ(controller.SetManual(101, std::nullopt), status::kInvalidArgument);
    EXPECT_EQ(controller.SetManual(-1, std::nullopt), status::kInvalidArgument);
    EXPECT_THAT(I2cLines(), IsEmpty());
}

// --- the slot-2 VID register memory ------------------------------------------------------------

// The first selection seen for a level is kept, so readings racing on two threads agree.
TEST(VidRegisterMemory, KeepsTheFirstRegisterOfALevel) {
    VidRegisterMemory memory;
    memory.RememberSelection(2, 0x30);  // level 2 at 0x18, level 1 takes 0x17
    memory.RememberSelection(1, 0x00);  // level 1 is known: 0x15 is not taken
    EXPECT_EQ(memory.Of(1), std::optional<std::uint8_t>(0x17));
    EXPECT_EQ(memory.Of(2), std::optional<std::uint8_t>(0x18));
    memory.RememberIfUnknown(3, 0x19);  // no VID register
    EXPECT_FALSE(memory.Known(3));
    memory.Forget();
    EXPECT_FALSE(memory.Known(1));
}

}  // namespace
}  // namespace orvexa
