// The virtual driver as the program meets it: through the binding, on a machine the test names.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "gpu/driver_api.h"
#include "vdriver_control.h"

namespace orvexa::test {

class BoundDriverTest : public VirtualDriverTest {
  protected:
    // Loads the description and initialises the driver; handles_ holds the GPUs of the primary
    // enumeration followed by those of the further one, gpuCount_ how many there are.
    void Bind(const std::string& machine) {
        LoadMachine(machine);
        ASSERT_EQ(api_.Initialize(), status::kOk);
        std::uint32_t primary = 0;
        std::uint32_t further = 0;
        const DriverStatus enumerated = api_.EnumPhysicalGpus(handles_.data(), &primary);
        ASSERT_TRUE(enumerated == status::kOk || enumerated == status::kNvidiaDeviceNotFound);
        ASSERT_EQ(api_.EnumFurtherPhysicalGpus(handles_.data() + primary, &further), status::kOk);
        gpuCount_ = primary + further;
        ovd_clear_events();
    }
    void TearDown() override {
        api_.Unload();
        VirtualDriverTest::TearDown();
    }

    DisplayHandle Display(std::uint32_t index) {
        DisplayHandle display = nullptr;
        EXPECT_EQ(api_.EnumDisplayHandle(index, &display), status::kOk);
        return display;
    }

    // One register byte of a device through a version-1 transfer on the port; -1 when the
    // device does not acknowledge.
    int ReadRegister(PhysicalGpuHandle gpu, std::uint8_t port, std::uint8_t address,
                     std::uint8_t reg) {
        std::uint8_t value = 0;
        I2cTransfer transfer = Transfer(port, address, &reg, &value);
        return api_.I2cRead(gpu, &transfer) == status::kOk ? value : -1;
    }
    DriverStatus WriteRegister(PhysicalGpuHandle gpu, std::uint8_t port, std::uint8_t address,
                               std::uint8_t reg, std::uint8_t value) {
        I2cTransfer transfer = Transfer(port, address, &reg, &value);
        return api_.I2cWrite(gpu, &transfer);
    }

    DriverApi api_{platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                   platform::SystemSleeper()};
    std::array<PhysicalGpuHandle, kMaxEnumeratedGpus> handles_{};
    std::uint32_t gpuCount_ = 0;

  private:
    static I2cTransfer Transfer(std::uint8_t port, std::uint8_t address, std::uint8_t* reg,
                                std::uint8_t* value) {
        I2cTransfer t{};
        t.version = MakeStructVersion(kI2cTransferV1Size, 1);
        t.displayMask = 1;
        t.isDdcPort = port;
        t.deviceAddress = address;
        t.registerBytes = reg;
        t.registerSize = 1;
        t.data = value;
        t.dataSize = 1;
        t.speed = 100;
        return t;
    }
};

}  // namespace orvexa::test
