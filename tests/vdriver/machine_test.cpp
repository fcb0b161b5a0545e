#include "vdriver/machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vdriver_control.h"

namespace orvexa::vdriver {
namespace {

using ::testing::HasSubstr;

TEST(MachineDescription, ShippedDemoDescribesTwoGpusOfDifferentFamilies) {
    const LoadedMachine loaded =
        LoadMachineFile(std::string(ORVEXA_PROGRAM_DIR) + "/machines/demo.json");
    ASSERT_TRUE(loaded.machine) << loaded.error;
    ASSERT_EQ(loaded.machine->gpus.size(), 2u);
    EXPECT_NE(loaded.machine->gpus[0].deviceId >> 16, loaded.machine->gpus[1].deviceId >> 16);
}

TEST(MachineDescription, ReadsIdentityLevelsDevicesAndBios) {
    const LoadedMachine loaded = LoadMachineFile(test::TestMachine("two_gpus"));
    ASSERT_TRUE(loaded.machine) << loaded.error;
    const GpuDescription& gpu = loaded.machine->gpus[0];
    EXPECT_EQ(gpu.deviceId, 0x1b8210deu);
    EXPECT_EQ(gpu.subsystemId, 0xa0161b4cu);
    EXPECT_EQ(gpu.extDeviceId, 0x1b82u);  // defaults to the device part of the id
    ASSERT_EQ(gpu.levels.size(), 2u);
    EXPECT_EQ(gpu.levels[1].flags, 4u);
    EXPECT_EQ(gpu.levels[1].domains[0].currentKhz, 1683000u);
    ASSERT_EQ(gpu.devices.size(), 2u);
    EXPECT_EQ(gpu.devices[0].address, 0xd8);
    EXPECT_EQ(gpu.devices[1].state, DeviceState::Nack);
    EXPECT_TRUE(loaded.machine->gpus[1].furtherEnumeration);
}

TEST(MachineDescription, BiosImageJoinsTextAndHexAndIsPaddedToItsSize) {
    const LoadedMachine loaded = ParseMachine(
        R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x",
            "bios":{"imageText":"VGA","imageHex":"2d 46","imageSize":8}}]})",
        "bios.json");
    ASSERT_TRUE(loaded.machine) << loaded.error;
    EXPECT_EQ(loaded.machine->gpus[0].biosImage,
              (std::vector<std::uint8_t>{'V', 'G', 'A', '-', 'F', 0xFF, 0xFF, 0xFF}));
}

struct BadDescription {
    const char* json;
    const char* field;
};

class RefusedDescription : public ::testing::TestWithParam<BadDescription> {};

TEST_P(RefusedDescription, NamesTheFileAndTheField) {
    const LoadedMachine loaded = ParseMachine(GetParam().json, "bad.json");
    EXPECT_FALSE(loaded.machine);
    EXPECT_THAT(loaded.error, HasSubstr(std::string("bad.json: ") + GetParam().field));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedDescription,
    ::testing::Values(
        BadDescription{"{", "(document)"}, BadDescription{"[]", "(document)"},
        BadDescription{R"({"name":"x"})", "gpus"},
        BadDescription{R"({"gpus":[{"fullName":"x"}]})", "gpus[0].pci"},
        BadDescription{R"({"gpus":[{"pci":{"deviceId":-1},"fullName":"x"}]})",
                       "gpus[0].pci.deviceId"},
        BadDescription{R"({"gpus":[{"pci":{"deviceId":"0x1g"},"fullName":"x"}]})",
                       "gpus[0].pci.deviceId"},
        BadDescription{R"({"gpus":[{"pci":{"deviceId":"0x100000000"},"fullName":"x"}]})",
                       "gpus[0].pci.deviceId"},
        BadDescription{R"({"gpus":[{"pci":{"deviceId":1}}]})", "gpus[0].fullName"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","i2c":[{"port":1,"address":300}]}]})",
            "gpus[0].i2c[0].address"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","i2c":[{"port":1,"address":1,"state":"gone"}]}]})",
            "gpus[0].i2c[0].state"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","i2c":[{"port":1,"address":1,"registers":{"0x100":1}}]}]})",
            "gpus[0].i2c[0].registers.0x100"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","levels":[{"level":1,"domains":[{"domain":0}]}]}]})",
            "gpus[0].levels[0].domains[0].currentKhz"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","bios":{"imageHex":"abc"}}]})",
            "gpus[0].bios.imageHex"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","thermal":{"timeConstantS":0}}]})",
            "gpus[0].thermal"},
        BadDescription{R"({"gpus":[],"displays":[{"name":"D","gpu":0}]})", "displays[0].gpu"},
        BadDescription{R"({"gpus":[],"latency":{"perCall":{"nope":5}}})", "latency.perCall.nope"}));

TEST(MachineDescription, UnreadableFileIsNamed) {
    const LoadedMachine loaded = LoadMachineFile("/nonexistent/machine.json");
    EXPECT_THAT(loaded.error, HasSubstr("/nonexistent/machine.json"));
}

TEST(MachineDescription, NamesResolveInTheProgramFolderAndPathsStandAsGiven) {
    EXPECT_EQ(ResolveMachinePath("demo", "/opt/orvexa"), "/opt/orvexa/machines/demo.json");
    EXPECT_EQ(ResolveMachinePath("/tmp/m.json", "/opt/orvexa"), "/tmp/m.json");
    EXPECT_EQ(ResolveMachinePath("local.json", "/opt/orvexa"), "local.json");
}

}  // namespace
}  // namespace orvexa::vdriver
