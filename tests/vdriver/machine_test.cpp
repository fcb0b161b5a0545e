/*
 * Checks how JSON machine descriptions become LoadedMachine values, read either from a file with
 * LoadMachineFile or from text with ParseMachine plus a name used in messages. A successful load
 * fills machine, and the tests read its GPU fields. A refused load leaves machine empty and puts
 * the file name and the field path into error. The tests also pin the fixed table sizes, the
 * defaults of optional fields, the refusal of files that are not regular, and how
 * ResolveMachinePath turns a name into a path.
 */
#include "vdriver/machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "vdriver_control.h"

namespace orvexa::vdriver {
namespace {

using ::testing::HasSubstr;

TEST(MachineDescription, ShippedDemoDescribesTwoGpusOfDifferentFamilies) {
    const LoadedMachine loaded =
        LoadMachineFile(std::string(ORVEXA_PROGRAM_DIR) + "/machines/demo.json");
    // ASSERT rather than EXPECT: every later line dereferences machine, so an empty result must
    // stop the test, and error is printed to show why.
    ASSERT_TRUE(loaded.machine) << loaded.error;
    ASSERT_EQ(loaded.machine->gpus.size(), 2u);
    // Only the upper 16 bits of the two device ids are compared; the lower halves may match.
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
    // The second I2C device of the file is described as not answering, so its state reads as Nack
    // rather than the default.
    EXPECT_EQ(gpu.devices[1].state, DeviceState::Nack);
    EXPECT_TRUE(loaded.machine->gpus[1].furtherEnumeration);
}

TEST(MachineDescription, BiosImageJoinsTextAndHexAndIsPaddedToItsSize) {
    // The text and hex parts are joined in that order: "VGA" gives three bytes, "2d 46" gives two
    // more, and imageSize 8 leaves three bytes to fill.
    const LoadedMachine loaded = ParseMachine(
        R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x",
            "bios":{"imageText":"VGA","imageHex":"2d 46","imageSize":8}}]})",
        "bios.json");
    ASSERT_TRUE(loaded.machine) << loaded.error;
    EXPECT_EQ(loaded.machine->gpus[0].biosImage,
              (std::vector<std::uint8_t>{'V', 'G', 'A', '-', 'F', 0xFF, 0xFF, 0xFF}));
}

// One refused description: the JSON text and the field path the error must name right after
// "bad.json: ".
struct BadDescription {
    const char* json;
    const char* field;
};

class RefusedDescription : public ::testing::TestWithParam<BadDescription> {};

TEST_P(RefusedDescription, NamesTheFileAndTheField) {
    const LoadedMachine loaded = ParseMachine(GetParam().json, "bad.json");
    EXPECT_FALSE(loaded.machine);
    // Only a substring is checked, so the message may go on to say what is wrong with the field.
    EXPECT_THAT(loaded.error, HasSubstr(std::string("bad.json: ") + GetParam().field));
}

// Both malformed JSON ("{") and a document that is not an object ("[]") blame "(document)". A
// deviceId is refused when negative, when it is not valid hex, and when it is one past 32 bits. An
// I2C address of 300 does not fit a byte, and a register key of 0x100 is just past 0xff. In the
// two-cooler case the first, empty cooler passes and the error names minLevel of the second.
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
        BadDescription{R"({"gpus":[],"latency":{"perCall":{"nope":5}}})", "latency.perCall.nope"},
        BadDescription{R"({"gpus":[],"driverSettings":{"setting":1}})", "driverSettings.setting"},
        BadDescription{R"({"gpus":[],"driverSettings":{"0x10834fee":-1}})",
                       "driverSettings.0x10834fee"},
        BadDescription{R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","tachometer":1}]})",
                       "gpus[0].tachometer"},
        BadDescription{R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","cores":"many"}]})",
                       "gpus[0].cores"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","thermal":{"sensorTarget":-2}}]})",
            "gpus[0].thermal.sensorTarget"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","levels":[{"level":1,"mode":"x","domains":[]}]}]})",
            "gpus[0].levels[0].mode"},
        BadDescription{R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","coolers":{}}]})",
                       "gpus[0].coolers"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","coolers":[{"maxLevel":101}]}]})",
            "gpus[0].coolers[0].maxLevel"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","coolers":[{},{"minLevel":60,"maxLevel":50}]}]})",
            "gpus[0].coolers[1].minLevel"},
        BadDescription{
            R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","i2c":[{"port":2,"address":1,"options":{"tachEcho":true}}]}]})",
            "gpus[0].i2c[0].options.tachEcho"}));

// The driver's tables have fixed room: 10 clock levels of 32 domains, 20 coolers.
std::string GpuWithRepeated(const std::string& key, const std::string& entry, std::size_t count) {
    // The entries are joined with commas and no trailing comma: a count of 2 with entry "{}" gives
    // "{},{}".
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        list += (i == 0 ? "" : ",") + entry;
    }
    // The list becomes the value of key on an otherwise minimal GPU, for example
    // "coolers":[{},{}]. A count of 0 gives an empty list.
    return R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x",")" + key + R"(":[)" + list + "]}]}";
}

// Every domain repeats domain 0. The 32-domain case is still accepted, so repeated domain numbers
// are not what the 33-domain case refuses.
std::string LevelWithDomains(std::size_t count) {
    std::string domains;
    for (std::size_t i = 0; i < count; ++i) {
        domains += std::string(i == 0 ? "" : ",") + R"({"domain":0,"currentKhz":1})";
    }
    return R"({"level":1,"domains":[)" + domains + "]}";
}

// Each table is tried at exactly its room, which must load, and at one entry more, which must fail
// with the full error text, including the word naming what is counted.
TEST(MachineDescription, TablesBeyondTheDriversRoomAreRefused) {
    const std::string level = LevelWithDomains(1);
    EXPECT_TRUE(ParseMachine(GpuWithRepeated("levels", level, 10), "t.json").machine);
    EXPECT_EQ(ParseMachine(GpuWithRepeated("levels", level, 11), "t.json").error,
              "t.json: gpus[0].levels: at most 10 levels");
    EXPECT_TRUE(ParseMachine(GpuWithRepeated("levels", LevelWithDomains(32), 1), "t.json").machine);
    EXPECT_EQ(ParseMachine(GpuWithRepeated("levels", LevelWithDomains(33), 1), "t.json").error,
              "t.json: gpus[0].levels[0].domains: at most 32 domains");
    EXPECT_TRUE(ParseMachine(GpuWithRepeated("coolers", "{}", 20), "t.json").machine);
    EXPECT_EQ(ParseMachine(GpuWithRepeated("coolers", "{}", 21), "t.json").error,
              "t.json: gpus[0].coolers: at most 20 coolers");
}

TEST(MachineDescription, OptionalFieldsHaveTheirDefaults) {
    // The address is given as a hex string here. Coolers, thermal, tachometer and options are left
    // out so that their defaults show.
    const LoadedMachine loaded = ParseMachine(
        R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x","memory":{"availableKb":100},
                     "i2c":[{"port":2,"address":"0x5c"}]}]})",
        "defaults.json");
    ASSERT_TRUE(loaded.machine) << loaded.error;
    const GpuDescription& gpu = loaded.machine->gpus[0];
    EXPECT_EQ(gpu.clockTableFormat, 2u);
    EXPECT_EQ(gpu.coreCount, 0u);
    EXPECT_EQ(gpu.thermal.sensorTarget, 1u);
    EXPECT_TRUE(gpu.hasTachometer);
    EXPECT_EQ(gpu.fanCapabilityFlags, 0u);
    // The current available memory takes the described availableKb of 100.
    EXPECT_EQ(gpu.currentAvailableMemoryKb, 100u);
    ASSERT_EQ(gpu.coolers.size(), 1u);  // one default cooler
    EXPECT_EQ(gpu.coolers[0].controlType, 1u);
    EXPECT_EQ(gpu.coolers[0].minLevelPercent, 30u);
    EXPECT_EQ(gpu.coolers[0].maxLevelPercent, 100u);
    EXPECT_TRUE(gpu.devices[0].options.empty());
    // describedRegisters is a bit set, and with no registers object no bit is set.
    EXPECT_TRUE(gpu.devices[0].describedRegisters.none());
    EXPECT_TRUE(loaded.machine->driverSettings.empty());
}

TEST(MachineDescription, ReadsCoolersOptionsAndDriverSettings) {
    const LoadedMachine loaded = ParseMachine(
        R"({"driverSettings":{"0x10834fee":3,"0x1":"0x20"},
            "gpus":[{"pci":{"deviceId":1},"fullName":"x","coolers":[],"tachometer":false,
                     "levels":[{"level":2,"flags":4,"mode":3,"domains":[]}],
                     "i2c":[{"port":2,"address":"0x5c","registers":{"0x3d":0},
                             "options":{"registerBase":1,"savedValue":"0xa6"}}]}]})",
        "fields.json");
    ASSERT_TRUE(loaded.machine) << loaded.error;
    EXPECT_EQ(loaded.machine->driverSettings,
              (std::map<std::uint32_t, std::uint32_t>{{0x10834fee, 3}, {1, 0x20}}));
    const GpuDescription& gpu = loaded.machine->gpus[0];
    EXPECT_TRUE(gpu.coolers.empty());  // an explicit empty list: no cooler at all
    EXPECT_FALSE(gpu.hasTachometer);
    EXPECT_EQ(gpu.levels[0].mode, 3u);
    // Option values are stored as doubles, so the string "0xa6" arrives as 166.
    EXPECT_EQ(gpu.devices[0].options,
              (std::map<std::string, double>{{"registerBase", 1}, {"savedValue", 0xa6}}));
    // Register key "0x3d" sets exactly that bit, as the count of 1 on the next check confirms.
    EXPECT_TRUE(gpu.devices[0].describedRegisters.test(0x3d));
    EXPECT_EQ(gpu.devices[0].describedRegisters.count(), 1u);
}

TEST(MachineDescription, BiosFDescriptionCarriesTheTaggedImage) {
    const LoadedMachine loaded =
        LoadMachineFile(std::string(ORVEXA_PROGRAM_DIR) + "/machines/family_bios_f.json");
    ASSERT_TRUE(loaded.machine) << loaded.error;
    const auto& image = loaded.machine->gpus.at(0).biosImage;
    // The shipped image is padded to 1600 bytes, so it ends in a 0xFF fill byte after its tag
    // text.
    ASSERT_EQ(image.size(), 1600u);
    const std::string text(image.begin(), image.end());
    EXPECT_NE(text.find("VGA BIOS V1.05-F"), std::string::npos);
    EXPECT_EQ(image.back(), 0xFF);
}

TEST(MachineDescription, UnreadableFileIsNamed) {
    const LoadedMachine loaded = LoadMachineFile("/nonexistent/machine.json");
    // The message must carry the path that could not be read, so a user sees which file was meant.
    EXPECT_THAT(loaded.error, HasSubstr("/nonexistent/machine.json"));
}

// A FIFO would block a plain open for ever and a device never ends; both are refused at once.
TEST(MachineDescription, SpecialFilesAreRefusedAtOnce) {
    // Any leftover folder from an earlier run is removed first, so that mkfifo does not fail
    // because the name already exists.
    const std::filesystem::path folder = testing::TempDir() + "machine-special-files";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path fifo = folder / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The three paths are a FIFO, a directory and a character device. The same "not a regular
    // file" message must come back for each, and SCOPED_TRACE shows which path failed.
    for (const std::string& path : {fifo.string(), folder.string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        const LoadedMachine loaded = LoadMachineFile(path);
        EXPECT_FALSE(loaded.machine);
        EXPECT_THAT(loaded.error, HasSubstr("not a regular file"));
    }
    std::filesystem::remove_all(folder);
}

TEST(MachineDescription, NamesResolveInTheProgramFolderAndPathsStandAsGiven) {
    // A bare name resolves to machines/<name>.json in the program folder. An absolute path and a
    // relative name ending in .json are both returned as given.
    EXPECT_EQ(ResolveMachinePath("demo", "/opt/orvexa"), "/opt/orvexa/machines/demo.json");
    EXPECT_EQ(ResolveMachinePath("/tmp/m.json", "/opt/orvexa"), "/tmp/m.json");
    EXPECT_EQ(ResolveMachinePath("local.json", "/opt/orvexa"), "local.json");
}

}  // namespace
}  // namespace orvexa::vdriver
