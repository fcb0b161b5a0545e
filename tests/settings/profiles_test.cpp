// Profiles: the slot files in the program folder, the failure message of a slot that cannot be
// loaded, and a save and load that bring the demo machine's cards back to the saved state.
#include "settings/profiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gpu/clock_control.h"
#include "gpu/diagnostics.h"
#include "gpu/fan_control.h"
#include "gpu/power_thermal.h"
#include "gpu_table_fixture.h"
#include "recording_prompt.h"
#include "vdriver_control.h"

namespace orvexa::settings {
namespace {

using test::Shipped;

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Reads the whole file into a string so that two saves can be compared byte for byte.
std::string Bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class Profiles : public test::GpuTableFixture {
  protected:
    // SetUp silences diagnostics and keeps the previous sink, which TearDown puts back after the
    // base TearDown has run. Each test's program folder sits under folder_.
    void SetUp() override {
        previousSink_ = SetDiagnosticSink([](std::string_view) {});
        programFolder_ = folder_ / "program";
        std::filesystem::create_directories(programFolder_);
    }
    void TearDown() override {
        test::GpuTableFixture::TearDown();
        SetDiagnosticSink(previousSink_);
    }

    std::filesystem::path programFolder_;
    test::RecordingPrompt prompt_;
    DiagnosticSink previousSink_;
};

TEST_F(Profiles, SlotsAreNumberedFilesInTheProfileFolder) {
    // Slots 0 to 9 map to Profile/<slot>.ini under the program folder; 10 and -1 give no path.
    EXPECT_EQ(SlotProfilePath("/opt/orvexa", 3),
              std::filesystem::path("/opt/orvexa/Profile/3.ini"));
    EXPECT_EQ(SlotProfilePath("/opt/orvexa", 0),
              std::filesystem::path("/opt/orvexa/Profile/0.ini"));
    EXPECT_EQ(SlotProfilePath("/opt/orvexa", 9),
              std::filesystem::path("/opt/orvexa/Profile/9.ini"));
    EXPECT_EQ(SlotProfilePath("/opt/orvexa", 10), std::nullopt);
    EXPECT_EQ(SlotProfilePath("/opt/orvexa", -1), std::nullopt);
}

// What the save dialog writes as "3.ini" in the profile folder is what slot 3 loads; the load
// writes the saved state back, so the cards read as they did when the profile was saved.
TEST_F(Profiles, SlotThreeLoadsTheProfileSavedAsThreeAndRestoresTheState) {
    BuildTable(Shipped("demo"));
    const std::filesystem::path file = programFolder_ / "Profile" / "3.ini";
    // Saved with default shared settings; these bytes are the state that the later load must bring
    // back.
    ASSERT_TRUE(SaveProfile(programFolder_, file, Table(), SharedUserSettings{}));
    const std::string saved = Bytes(file);

    // Changes three values on two cards. The second save must differ, which shows the file records
    // them.
    ASSERT_EQ(SetPowerTarget(Table(), 0, kProgramPowerPolicy, 90), status::kOk);
    ASSERT_EQ(SetGraphicsClockOffset(Table(), 1, 50'000), status::kOk);
    ASSERT_EQ(SetFanLevel(Table(), 1, 70), status::kOk);
    const std::filesystem::path changed = programFolder_ / "changed.ini";
    ASSERT_TRUE(SaveProfile(programFolder_, changed, Table(), SharedUserSettings{}));
    ASSERT_NE(Bytes(changed), saved) << "the changes must show in the file";

    // The events are cleared so that only the load's own driver writes are checked.
    ovd_clear_events();
    RestoredUserSettings restored;
    ASSERT_TRUE(LoadSlotProfile(programFolder_, 3, Table(), prompt_, restored));
    EXPECT_THAT(prompt_.shown, IsEmpty());
    // The last sleep, 100 ms, is the one taken during the load.
    EXPECT_EQ(sleeper_.Sleeps().back(), std::chrono::milliseconds(100));
    EXPECT_THAT(test::DriverEvents(), Contains(HasSubstr("0xad95f5ed")))
        << "the power target is written back";

    const std::filesystem::path again = programFolder_ / "again.ini";
    ASSERT_TRUE(SaveProfile(programFolder_, again, Table(), SharedUserSettings{}));
    // After the load, a new save matches the first one byte for byte.
    EXPECT_EQ(Bytes(again), saved);
}

TEST_F(Profiles, ASlotThatCannotBeLoadedSaysSoAndChangesNothing) {
    BuildTable(Shipped("demo"));
    const std::size_t sleeps = sleeper_.Sleeps().size();
    RestoredUserSettings restored;
    // Slot 4 has no file and slot 12 is outside 0 to 9. Both show the same failure text with no
    // icon, write nothing to the driver and take no sleep.
    EXPECT_FALSE(LoadSlotProfile(programFolder_, 4, Table(), prompt_, restored));
    EXPECT_FALSE(LoadSlotProfile(programFolder_, 12, Table(), prompt_, restored));
    const test::RecordingPrompt::Shown failed{std::u16string(kLoadSlotFailedText),
                                              platform::PromptIcon::None};
    EXPECT_THAT(prompt_.shown, ElementsAre(failed, failed));
    EXPECT_THAT(test::DriverEvents(), IsEmpty());
    EXPECT_EQ(sleeper_.Sleeps().size(), sleeps);
}

// Sections match by position and id: a profile from a machine whose cards sit in another order
// finds no section for any present card.
TEST_F(Profiles, AProfileFromAnotherMachineLoadsNothing) {
    BuildTable(Shipped("demo"));
    const auto slot = SlotProfilePath(programFolder_, 5);
    // The profile is saved from the demo machine. The new table is built from the same two device
    // ids in the opposite order.
    ASSERT_TRUE(SaveProfile(programFolder_, *slot, Table(), SharedUserSettings{}));
    DropTable();

    BuildTableFromText(R"({ "gpus": [
      { "pci": { "deviceId": "0x118410de" }, "fullName": "second card first",
        "levels": [ { "level": 2, "flags": 4, "domains": [ { "domain": 0, "currentKhz": 1500000 } ] } ],
        "thermal": { "ambientC": 30, "idlePowerW": 20, "maxPowerW": 200 } },
      { "pci": { "deviceId": "0x1b8210de" }, "fullName": "first card second",
        "levels": [ { "level": 2, "flags": 4, "domains": [ { "domain": 0, "currentKhz": 1683000 } ] } ],
        "thermal": { "ambientC": 30, "idlePowerW": 20, "maxPowerW": 200 } } ] })");
    RestoredUserSettings restored;
    EXPECT_FALSE(LoadSlotProfile(programFolder_, 5, Table(), prompt_, restored));
    // The failure is reported in exactly one prompt, and nothing is written to the driver.
    ASSERT_EQ(prompt_.shown.size(), 1U);
    EXPECT_THAT(test::DriverEvents(), IsEmpty());
}

TEST_F(Profiles, AProfileThatCannotBeReadFromTheDialogTellsNobody) {
    BuildTable(Shipped("demo"));
    const std::size_t sleeps = sleeper_.Sleeps().size();
    RestoredUserSettings restored;
    // LoadProfile takes no prompt. A missing file returns false with no driver events and no
    // sleep.
    EXPECT_FALSE(LoadProfile(programFolder_ / "missing.ini", Table(), restored));
    EXPECT_THAT(test::DriverEvents(), IsEmpty());
    EXPECT_EQ(sleeper_.Sleeps().size(), sleeps);
}

TEST_F(Profiles, SavingCreatesTheProfileFolder) {
    BuildTable(Shipped("demo"));
    const auto slot = SlotProfilePath(programFolder_, 0);
    // The Profile folder does not exist until the first save creates it; a second save into the
    // existing folder also succeeds.
    ASSERT_FALSE(std::filesystem::exists(slot->parent_path()));
    ASSERT_TRUE(SaveProfile(programFolder_, *slot, Table(), SharedUserSettings{}));
    EXPECT_TRUE(std::filesystem::is_regular_file(*slot));
    EXPECT_TRUE(SaveProfile(programFolder_, *slot, Table(), SharedUserSettings{}))
        << "an existing folder is fine";
}

}  // namespace
}  // namespace orvexa::settings
