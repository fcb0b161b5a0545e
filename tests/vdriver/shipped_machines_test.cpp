// The machine descriptions shipped in the program folder: each loads and initialises, each GPU
// has a clock table the program can use, and each card family carries the devices its probes
// look for, where they look.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "bound_driver.h"

namespace orvexa {
namespace {

std::string ShippedMachine(const std::string& name) {
    return std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + name + ".json";
}

std::vector<std::string> ShippedMachineNames() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(ORVEXA_PROGRAM_DIR) + "/machines")) {
        if (entry.path().extension() == ".json") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string TestName(std::string name) {
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
}

std::string Hex(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

// Level flags the program looks for: 0 or 1 (level 1), bit 1 (level 3), bit 2 (level 2).
bool HasAKnownLevel(const PerfClockTable& table) {
    for (std::uint32_t i = 0; i < table.levelCount; ++i) {
        const std::uint32_t flags = table.levels[i].flags;
        if (flags <= 1 || (flags & 0x2) != 0 || (flags & 0x4) != 0) {
            return true;
        }
    }
    return false;
}

class ShippedMachines : public test::BoundDriverTest,
                        public ::testing::WithParamInterface<std::string> {};

TEST_P(ShippedMachines, LoadsAndEveryGpuHasAnIdentityAndAClockLevel) {
    Bind(ShippedMachine(GetParam()));
    ASSERT_EQ(gpuCount_, static_cast<std::uint32_t>(ovd_gpu_count()));
    auto table = std::make_unique<PerfClockTable>();
    for (std::uint32_t i = 0; i < gpuCount_; ++i) {
        std::array<char, kDriverTextLength> name{};
        ASSERT_EQ(api_.GetFullName(handles_[i], name.data()), status::kOk);
        EXPECT_NE(name[0], '\0') << "GPU " << i;
        *table = PerfClockTable{};
        table->version = MakeStructVersion(sizeof(PerfClockTable), 2);
        ASSERT_EQ(api_.GetPerfClockTable(handles_[i], 0xFFFFFFFFu, table.get()), status::kOk);
        EXPECT_TRUE(HasAKnownLevel(*table)) << name.data();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedMachines, ::testing::ValuesIn(ShippedMachineNames()),
                         [](const auto& file) { return TestName(file.param); });

// --- identities
// ------------------------------------------------------------------------------------

struct IdentityCase {
    const char* machine;
    std::uint32_t primaryGpus;
    std::uint32_t furtherGpus;
    std::uint32_t deviceId;  // of the first GPU
    std::uint32_t subsystemId;
};

class ShippedIdentity : public test::BoundDriverTest,
                        public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(ShippedIdentity, EnumeratesItsGpusWithTheFamilysDeviceId) {
    const IdentityCase& expected = GetParam();
    Bind(ShippedMachine(expected.machine));
    std::array<PhysicalGpuHandle, kMaxEnumeratedGpus> further{};
    std::uint32_t furtherCount = 0;
    ASSERT_EQ(api_.EnumFurtherPhysicalGpus(further.data(), &furtherCount), status::kOk);
    EXPECT_EQ(furtherCount, expected.furtherGpus);
    EXPECT_EQ(gpuCount_ - furtherCount, expected.primaryGpus);
    std::uint32_t device = 0, subsystem = 0, revision = 0, ext = 0;
    ASSERT_EQ(api_.GetPciIdentifiers(handles_[0], &device, &subsystem, &revision, &ext),
              status::kOk);
    EXPECT_EQ(device, expected.deviceId);
    EXPECT_EQ(subsystem, expected.subsystemId);
}

INSTANTIATE_TEST_SUITE_P(
    Families, ShippedIdentity,
    ::testing::Values(IdentityCase{"demo", 2, 0, 0x1B8210DE, 0xA0161B4C},
                      IdentityCase{"family_legacy_a", 1, 0, 0x05E210DE, 0x10B41B4C},
                      IdentityCase{"family_supported_older", 1, 0, 0x0DE010DE, 0x08521B4C},
                      IdentityCase{"family_older_no_slots", 1, 0, 0x0E2210DE, 0x07421B4C},
                      IdentityCase{"family_boost1", 1, 0, 0x118010DE, 0x26801B4C},
                      IdentityCase{"family_boost2", 1, 0, 0x11C810DE, 0x26511B4C},
                      IdentityCase{"family_boost3", 1, 0, 0x118410DE, 0x28441B4C},
                      IdentityCase{"family_boost4", 1, 0, 0x13C210DE, 0x29741B4C},
                      IdentityCase{"family_offset_clock", 1, 0, 0x1B8210DE, 0xA0161B4C},
                      IdentityCase{"family_slot0_controller", 1, 0, 0x118710DE, 0x27621B4C},
                      IdentityCase{"family_bios_f", 1, 0, 0x118710DE, 0x27631B4C},
                      IdentityCase{"board_variant_y", 1, 0, 0x1B8210DE, 0xA0161B4C},
                      IdentityCase{"board_variant_not_y", 1, 0, 0x1B8210DE, 0xA0161B4D},
                      IdentityCase{"gpus_21", 16, 5, 0x1B8210DE, 0xA0161B4C}),
    [](const auto& identity) { return std::string(identity.param.machine); });

// --- the devices the probes look for ------------------------------------------------------------

constexpr int kNoAnswer = -1;

struct ProbeCase {
    const char* machine;
    std::uint32_t gpu;
    std::uint8_t port;
    std::uint8_t address;
    std::uint8_t reg;
    int expected;  // the byte read, or kNoAnswer
};

class ShippedProbes : public test::BoundDriverTest,
                      public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ShippedProbes, DeviceAnswersWhereTheProbeLooks) {
    const ProbeCase& probe = GetParam();
    Bind(ShippedMachine(probe.machine));
    EXPECT_EQ(ReadRegister(handles_[probe.gpu], probe.port, probe.address, probe.reg),
              probe.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ShippedProbes,
    ::testing::Values(
        // demo: GPU 0 with 0xd8 and the slot-6 controller on port 1; GPU 1 with the slot-1 fan
        // controller on port 2 and a controller at 0x10 on port 1
        ProbeCase{"demo", 0, 1, 0xD8, 0x00, 0x01}, ProbeCase{"demo", 0, 1, 0x60, 0x01, 0x2A},
        ProbeCase{"demo", 1, 2, 0x5C, 0x3D, 's'}, ProbeCase{"demo", 1, 2, 0x5C, 0x3E, 'A'},
        ProbeCase{"demo", 1, 2, 0x5C, 0x04, 0x00}, ProbeCase{"demo", 1, 1, 0x10, 0x7A, 0x15},
        // legacy A: VID controller on port 3, the slot-0 controller at its second address
        ProbeCase{"family_legacy_a", 0, 3, 0xE0, 0x1A, 0x0A},
        ProbeCase{"family_legacy_a", 0, 3, 0xE0, 0x1C, 0x10},
        ProbeCase{"family_legacy_a", 0, 3, 0xE0, 0x16, 0x36},
        ProbeCase{"family_legacy_a", 0, 2, 0x5C, 0x04, kNoAnswer},
        ProbeCase{"family_legacy_a", 0, 2, 0x5A, 0x04, 0x5A},
        // supported older card: slot 3 and a slot-0 controller, both on port 2
        ProbeCase{"family_supported_older", 0, 2, 0x60, 0x01, 0x1F},
        ProbeCase{"family_supported_older", 0, 2, 0x5C, 0x04, 0x5C},
        ProbeCase{"family_supported_older", 0, 2, 0x5C, 0x3D, 0x00},
        // 0E22: slot-7 VID and slot-6 controller on port 0, no slot 3
        ProbeCase{"family_older_no_slots", 0, 0, 0xE0, 0x1A, 0x0C},
        ProbeCase{"family_older_no_slots", 0, 0, 0x60, 0x01, 0x00},
        ProbeCase{"family_older_no_slots", 0, 2, 0x60, 0x01, kNoAnswer},
        // boost families: slot 6, 12 and 13 devices on port 1
        ProbeCase{"family_boost1", 0, 1, 0x60, 0x01, 0x00},
        ProbeCase{"family_boost1", 0, 1, 0x10, 0x7A, 0x00},
        ProbeCase{"family_boost2", 0, 1, 0x10, 0x7A, 0x00},
        ProbeCase{"family_boost2", 0, 1, 0x60, 0x01, kNoAnswer},
        ProbeCase{"family_boost3", 0, 1, 0x60, 0x01, 0x00},
        ProbeCase{"family_boost3", 0, 1, 0x10, 0x7A, 0x15},
        ProbeCase{"family_boost4", 0, 1, 0x10, 0x6F, 0x10},
        ProbeCase{"family_boost4", 0, 1, 0x60, 0x01, 0x00},
        // offset-clock card: 0xd8 on port 1, slot 8 and 9 devices on port 0, no 0x92
        ProbeCase{"family_offset_clock", 0, 1, 0xD8, 0x00, 0x01},
        ProbeCase{"family_offset_clock", 0, 0, 0x30, 0x01, 0x00},
        ProbeCase{"family_offset_clock", 0, 0, 0x90, 0x01, 0x00},
        ProbeCase{"family_offset_clock", 0, 0, 0x92, 0x01, kNoAnswer},
        // slot-0 fan controller: address echo, register 0x02 above 63, 3000 rpm fan (bit 2)
        ProbeCase{"family_slot0_controller", 0, 2, 0x5C, 0x04, 0x5C},
        ProbeCase{"family_slot0_controller", 0, 2, 0x5C, 0x02, 0x47},
        ProbeCase{"family_slot0_controller", 0, 2, 0x5C, 0x92, 0x04},
        ProbeCase{"family_slot0_controller", 0, 2, 0x5A, 0x04, kNoAnswer},
        // "-F" BIOS: slot-1 controller at register base 1 with tachometer echo
        ProbeCase{"family_bios_f", 0, 2, 0x5C, 0x3D, 's'},
        ProbeCase{"family_bios_f", 0, 2, 0x5C, 0x39, 0xA6},
        ProbeCase{"family_bios_f", 0, 2, 0x5C, 0x29, 0x00}),
    [](const auto& probe) {
        return TestName(std::string(probe.param.machine) + "_gpu" +
                        std::to_string(probe.param.gpu) + "_port" +
                        std::to_string(probe.param.port) + "_" + Hex(probe.param.address) + "_reg" +
                        Hex(probe.param.reg));
    });

}  // namespace
}  // namespace orvexa
