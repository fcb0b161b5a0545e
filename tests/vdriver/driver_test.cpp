// The virtual driver as the program meets it: through the binding, with the control interface
// setting the scene and the record telling what happened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gpu/driver_api.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture that loads the two_gpus machine, starts the driver through the DriverApi binding and
// keeps both GPU handles. Each test then steers the driver with the ovd_ control calls and checks
// the binding's statuses and the driver's event record.
class VirtualDriverThroughBinding : public test::VirtualDriverTest {
  protected:
    // The first enumeration call returns one handle and the further call returns the second,
    // stored right after it, so handles_[0] and handles_[1] appear as gpu=0 and gpu=1 in the
    // trace. The event record is cleared last, so the setup calls never show up in what a test
    // reads back.
    void SetUp() override {
        LoadMachine(test::TestMachine("two_gpus"));
        ASSERT_EQ(api_.Initialize(), status::kOk);
        std::uint32_t count = 0;
        ASSERT_EQ(api_.EnumPhysicalGpus(handles_.data(), &count), status::kOk);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(api_.EnumFurtherPhysicalGpus(handles_.data() + 1, &count), status::kOk);
        ASSERT_EQ(count, 1u);
        ovd_clear_events();
    }
    // The binding is unloaded before the base fixture's own teardown runs.
    void TearDown() override {
        api_.Unload();
        test::VirtualDriverTest::TearDown();
    }

    // Builds a version-1 transfer for display mask 1 at speed 30, with the port argument in
    // isDdcPort. A null reg gives registerSize 0; otherwise the transfer has one register byte.
    static I2cTransfer Transfer(std::uint8_t port, std::uint8_t address, const std::uint8_t* reg,
                                std::uint8_t* data, std::uint32_t size) {
        I2cTransfer t{};
        t.version = MakeStructVersion(kI2cTransferV1Size, 1);
        t.displayMask = 1;
        t.isDdcPort = port;
        t.deviceAddress = address;
        t.registerBytes = reg;
        t.registerSize = reg != nullptr ? 1 : 0;
        t.data = data;
        t.dataSize = size;
        t.speed = 30;
        return t;
    }

    // Loads the virtual driver library from the program folder, the same library the other
    // bindings in this file load.
    DriverApi api_{platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                   platform::SystemSleeper()};
    std::array<PhysicalGpuHandle, kMaxEnumeratedGpus> handles_{};
};

// Each transfer writes one trace line before the line of the call that made it, in call order. The
// driver's in-memory record must hold the same lines.
TEST_F(VirtualDriverThroughBinding, TraceFileHoldsEveryCallAndTransferInItsFormat) {
    const auto path = std::filesystem::temp_directory_path() / "orvexa-trace-test.log";
    // Removing an earlier file keeps lines from a previous run out of the comparison.
    std::filesystem::remove(path);
    ovd_set_trace_path(path.c_str());

    std::array<char, kDriverTextLength> name{};
    ASSERT_EQ(api_.GetFullName(handles_[0], name.data()), status::kOk);
    const std::uint8_t fanReg = 0x7B;
    std::uint8_t fanValue = 0x55;
    I2cTransfer write = Transfer(2, 0x5C, &fanReg, &fanValue, 1);
    ASSERT_EQ(api_.I2cWrite(handles_[1], &write), status::kOk);
    const std::uint8_t idReg = 0x3D;
    std::array<std::uint8_t, 2> id{};
    I2cTransfer read = Transfer(2, 0x5C, &idReg, id.data(), 2);
    ASSERT_EQ(api_.I2cRead(handles_[1], &read), status::kOk);
    // Nothing answers at 0x5A on port 2 of GPU 0, so this read fails; its trace line has an empty
    // data field and status -1.
    I2cTransfer missing = Transfer(2, 0x5A, &idReg, id.data(), 1);
    ASSERT_EQ(api_.I2cRead(handles_[0], &missing), status::kError);

    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    // Data is printed as hex bytes back to back, so the two bytes read show as four digits, and
    // kError appears as status=-1.
    EXPECT_THAT(lines, ElementsAre("call 0xceee8e9f gpu=0 status=0",
                                   "i2c w gpu=1 port=2 addr=0x5c reg=7b data=55 status=0",
                                   "call 0xe812eb07 gpu=1 status=0",
                                   "i2c r gpu=1 port=2 addr=0x5c reg=3d data=7341 status=0",
                                   "call 0x2fde12c5 gpu=1 status=0",
                                   "i2c r gpu=0 port=2 addr=0x5a reg=3d data= status=-1",
                                   "call 0x2fde12c5 gpu=0 status=-1"));
    // The event record and the file must match line for line.
    EXPECT_EQ(test::DriverEvents(), lines);
    std::filesystem::remove(path);
}

// A version-3 transfer with isPortIdSet takes its port from portId, here 1, and ignores the port
// field.
TEST_F(VirtualDriverThroughBinding, VersionThreeTransferGoesToItsNamedPort) {
    std::uint8_t value = 0;
    const std::uint8_t reg = 0x00;
    I2cTransfer t = Transfer(0, 0xD8, &reg, &value, 1);
    t.version = MakeStructVersion(kI2cTransferV3Size, 3);
    t.portId = 1;
    t.isPortIdSet = 1;
    // Starts at 7, so the check below shows that the call writes 0 back through this pointer.
    std::uint32_t extra = 7;
    ASSERT_EQ(api_.I2cReadEx(handles_[0], &t, &extra), status::kOk);
    EXPECT_EQ(value, 0x01);
    EXPECT_EQ(extra, 0u);
    // The same device is not on port 0, where a version-1 transfer with flag 0 would go.
    I2cTransfer plain = Transfer(0, 0xD8, &reg, &value, 1);
    EXPECT_EQ(api_.I2cRead(handles_[0], &plain), status::kError);
}

TEST_F(VirtualDriverThroughBinding, RefusingDeviceAndInjectedFaultsFailTheTransfer) {
    const std::uint8_t reg = 0x01;
    std::uint8_t value = 0;
    // The device at 0x30 on port 0 refuses at first; setting its state to 1 through the control
    // interface makes the same read succeed.
    I2cTransfer nack = Transfer(0, 0x30, &reg, &value, 1);
    EXPECT_EQ(api_.I2cRead(handles_[0], &nack), status::kError);
    ASSERT_EQ(ovd_set_device_state(0, 0, 0x30, 1), 0);
    EXPECT_EQ(api_.I2cRead(handles_[0], &nack), status::kOk);

    // An injected transfer failure is used once: only the next read returns its status, and the
    // read after it succeeds again.
    ovd_fail_next_transfer(0, 0, 0x30, status::kNotSupported);
    EXPECT_EQ(api_.I2cRead(handles_[0], &nack), status::kNotSupported);
    EXPECT_EQ(api_.I2cRead(handles_[0], &nack), status::kOk);

    // The next call matching this id fails with the injected -5, which the binding hands back as
    // kInvalidArgument.
    ovd_fail_next_call(0x2FDE12C5u, -5);
    EXPECT_EQ(api_.I2cRead(handles_[0], &nack), status::kInvalidArgument);
}

// The write must land in the device's register store, which ovd_peek_register reads by GPU index,
// port, address and register.
TEST_F(VirtualDriverThroughBinding, WriteChangesTheDeviceRegisters) {
    const std::uint8_t reg = 0x7B;
    std::uint8_t value = 0x55;
    I2cTransfer t = Transfer(2, 0x5C, &reg, &value, 1);
    ASSERT_EQ(api_.I2cWriteEx(handles_[1], &t, nullptr), status::kOk);
    EXPECT_EQ(ovd_peek_register(1, 2, 0x5C, 0x7B), 0x55);
}

// Each refusal comes from the structure or handle alone. Size 40 with version number 2 is
// incompatible, and a null data pointer with a nonzero size or a null transfer is an invalid
// argument. A handle made stale by ovd_invalidate_handles is no longer taken as a physical GPU
// handle.
TEST_F(VirtualDriverThroughBinding, BadStructuresAndHandlesAreRefused) {
    std::uint8_t value = 0;
    I2cTransfer t = Transfer(2, 0x5C, nullptr, &value, 1);
    t.version = MakeStructVersion(40, 2);
    EXPECT_EQ(api_.I2cRead(handles_[1], &t), status::kIncompatibleStructVersion);
    t = Transfer(2, 0x5C, nullptr, nullptr, 1);
    EXPECT_EQ(api_.I2cRead(handles_[1], &t), status::kInvalidArgument);
    EXPECT_EQ(api_.I2cRead(handles_[1], nullptr), status::kInvalidArgument);

    std::array<char, kDriverTextLength> name{};
    EXPECT_EQ(api_.GetFullName(nullptr, name.data()), status::kInvalidArgument);
    ovd_invalidate_handles();
    EXPECT_EQ(api_.GetFullName(handles_[0], name.data()), status::kExpectedPhysicalGpuHandle);
}

// PCI identifiers and the VBIOS text come from the two_gpus description. Display index 1 already
// ends enumeration, so this machine offers one display.
TEST_F(VirtualDriverThroughBinding, IdentityAndDisplaysComeFromTheDescription) {
    std::uint32_t device = 0, subsystem = 0, revision = 0, ext = 0;
    ASSERT_EQ(api_.GetPciIdentifiers(handles_[0], &device, &subsystem, &revision, &ext),
              status::kOk);
    EXPECT_EQ(device, 0x1b8210deu);
    EXPECT_EQ(subsystem, 0xa0161b4cu);
    std::array<char, kDriverTextLength> bios{};
    ASSERT_EQ(api_.GetVbiosVersionString(handles_[0], bios.data()), status::kOk);
    EXPECT_STREQ(bios.data(), "86.04.85.00.8C");
    DisplayHandle display = nullptr;
    EXPECT_EQ(api_.EnumDisplayHandle(0, &display), status::kOk);
    EXPECT_NE(display, nullptr);
    EXPECT_EQ(api_.EnumDisplayHandle(1, &display), status::kEndEnumeration);
}

TEST_F(VirtualDriverThroughBinding, CallsAfterTheDriverUnloadIsCalledAreNotInitialised) {
    // A second binding shares the library: its unload ends the driver's initialisation.
    DriverApi other(platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                    platform::SystemSleeper());
    ASSERT_EQ(other.Initialize(), status::kOk);
    ASSERT_EQ(other.Unload(), status::kOk);
    std::array<char, kDriverTextLength> name{};
    EXPECT_EQ(api_.GetFullName(handles_[0], name.data()), status::kApiNotInitialized);
}

// With load set to 100, two minutes of virtual time must raise the temperature by more than 10. An
// unknown reading name and a GPU index past the machine's GPUs both return -1.
TEST_F(VirtualDriverThroughBinding, ReadingsMoveWithVirtualTime) {
    double before = 0;
    double after = 0;
    ASSERT_EQ(ovd_set_reading(0, "load", 100), 0);
    ASSERT_EQ(ovd_get_reading(0, "temperature", &before), 0);
    ovd_advance_time_ms(120'000);
    ASSERT_EQ(ovd_get_reading(0, "temperature", &after), 0);
    EXPECT_GT(after, before + 10);
    EXPECT_EQ(ovd_get_reading(0, "voltage", &after), -1);
    EXPECT_EQ(ovd_get_reading(5, "temperature", &after), -1);
}

// Has no fixture, so it resets the control state itself before and after, keeping the no_gpu
// machine out of later tests.
TEST(VirtualDriverMachines, NoGpuMachineEnumeratesNothing) {
    ovd_reset();
    ASSERT_EQ(ovd_load_machine(test::TestMachine("no_gpu").c_str()), 0);
    DriverApi api(platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                  platform::SystemSleeper());
    ASSERT_EQ(api.Initialize(), status::kOk);
    std::array<PhysicalGpuHandle, kMaxEnumeratedGpus> handles{};
    // Starts at 9, so the check shows that the failing enumeration still writes a count of 0.
    std::uint32_t count = 9;
    EXPECT_EQ(api.EnumPhysicalGpus(handles.data(), &count), status::kNvidiaDeviceNotFound);
    EXPECT_EQ(count, 0u);
    api.Unload();
    ovd_reset();
}

// Initialize loads the machine that ORVEXA_MACHINE names. Without the variable the driver loads a
// machine with two GPUs.
TEST(VirtualDriverMachines, InitialiseLoadsTheMachineTheEnvironmentNames) {
    ovd_reset();
    ::setenv("ORVEXA_MACHINE", test::TestMachine("no_gpu").c_str(), 1);
    DriverApi api(platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                  platform::SystemSleeper());
    EXPECT_EQ(api.Initialize(), status::kOk);
    EXPECT_EQ(ovd_gpu_count(), 0);
    api.Unload();
    ovd_reset();

    ::unsetenv("ORVEXA_MACHINE");
    // The same binding is initialised again after the reset, now without the variable.
    EXPECT_EQ(api.Initialize(), status::kOk);  // the shipped demo
    EXPECT_EQ(ovd_gpu_count(), 2);
    api.Unload();
    ovd_reset();
}

// The deviceId "zz" is not accepted, so Initialize fails. The last error gives the file path
// followed by the field's path inside the file.
TEST(VirtualDriverMachines, InvalidDescriptionFailsInitialiseNamingFileAndField) {
    const auto path = std::filesystem::temp_directory_path() / "orvexa-bad-machine.json";
    std::ofstream(path) << R"({"gpus":[{"pci":{"deviceId":"zz"},"fullName":"x"}]})";
    ovd_reset();
    ::setenv("ORVEXA_MACHINE", path.c_str(), 1);
    DriverApi api(platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                  platform::SystemSleeper());
    EXPECT_EQ(api.Initialize(), status::kError);
    EXPECT_THAT(test::DriverLastError(), HasSubstr(path.string() + ": gpus[0].pci.deviceId"));
    ::unsetenv("ORVEXA_MACHINE");
    ovd_reset();
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace orvexa
