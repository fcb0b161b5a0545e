// Reading a user settings file back and applying it to virtual cards: which sections match,
// that only what a section holds reaches the hardware, and the slot-2 voltage codes.
#include "settings/user_settings_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gpu/clock_control.h"
#include "gpu/diagnostics.h"
#include "gpu_table_fixture.h"

namespace orvexa::settings {
namespace {

using ::testing::IsEmpty;
using ::testing::Not;

// Two cards whose sections match with Id 1b82 and 2204, the first four hex digits after 0x of each
// deviceId; the tests rely on this order for slots Gpu1 and Gpu2.
constexpr const char* kTwoModels = R"({ "gpus": [
  { "pci": { "deviceId": "0x1b8210de" }, "fullName": "card",
    "levels": [ { "level": 2, "flags": 4, "domains": [ { "domain": 0, "currentKhz": 1683000 } ] } ],
    "thermal": { "ambientC": 30, "idlePowerW": 20, "maxPowerW": 200 } },
  { "pci": { "deviceId": "0x220410de" }, "fullName": "other",
    "levels": [ { "level": 2, "flags": 4, "domains": [ { "domain": 0, "currentKhz": 1500000 } ] } ],
    "thermal": { "ambientC": 30, "idlePowerW": 20, "maxPowerW": 200 } } ] })";

// An offset-clock card with a short curve (points 0-7 graphics, point 3 fixed, 8-9 memory) and,
// on its bus, the lighting devices given.
std::string OffsetClockCard(const std::string& lightingDevices) {
    // The lighting device text is pasted into the i2c array, so an empty string gives a card with
    // no device on its bus.
    return R"({ "gpus": [ { "pci": { "deviceId": "0x1b8210de" }, "fullName": "card",
      "levels": [ { "level": 2, "flags": 4, "mode": 2,
        "domains": [ { "domain": 0, "currentKhz": 1500000 }, { "domain": 4, "currentKhz": 4000000 } ] } ],
      "thermal": { "ambientC": 30, "idlePowerW": 20, "maxPowerW": 200 },
      "clocks": { "curve": { "graphicsPoints": 8, "memoryPoints": 2, "fixedPoints": [3] } },
      "i2c": [ )" +
           lightingDevices + " ] } ] }";
}

// Diagnostics are silenced for every test, and the previous sink comes back in TearDown.
// BuildFromText writes a machine file named with the process id into the system temp folder.
class UserSettingsReader : public test::GpuTableFixture {
  protected:
    void SetUp() override {
        // SetDiagnosticSink returns the sink it replaces, which is saved so that TearDown can
        // restore it.
        previousSink_ = SetDiagnosticSink([](std::string_view) {});
        ASSERT_TRUE(folder_.isValid());
    }
    void TearDown() override {
        // machine_ stays empty when a test used only BuildShipped, so there is nothing to remove.
        if (!machine_.empty()) {
            std::filesystem::remove(machine_);
        }
        // The base teardown runs while the silent sink is still set, so anything it reports stays
        // out of the output.
        test::GpuTableFixture::TearDown();
        SetDiagnosticSink(previousSink_);
    }

    // Each call in a loop writes to the same path and rebuilds the table from it.
    void BuildFromText(const char* machine) {
        machine_ = std::filesystem::temp_directory_path() /
                   ("orvexa-user-settings-reader-" + std::to_string(::getpid()) + ".json");
        // The temporary stream is flushed and closed at the end of this statement, before
        // BuildTable reads the file.
        std::ofstream(machine_) << machine;
        BuildTable(machine_.string());
    }
    void BuildShipped(const std::string& name) {
        BuildTable(std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + name + ".json");
    }

    // Writes `text` as a settings file (FF FE, UTF-16LE) and returns its path.
    std::string File(std::u16string_view text) {
        // Every call writes kUserSettingsFileName in the same folder, so each call replaces the
        // file the previous one wrote.
        const QString path = folder_.filePath(kUserSettingsFileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes("\xFF\xFE", 2);
        for (const char16_t unit : text) {
            // Low byte first, so '[' (0x005B) becomes 5B 00.
            bytes.append(static_cast<char>(unit & 0xFF));
            bytes.append(static_cast<char>(unit >> 8));
        }
        file.write(bytes);
        return path.toStdString();
    }

    // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir folder_;
    std::filesystem::path machine_;
    DiagnosticSink previousSink_;
};

TEST_F(UserSettingsReader, AMissingFileAppliesNothingAndKeepsThePanelDefaults) {
    BuildFromText(kTwoModels);
    RestoredUserSettings restored;
    // Non-default values show that the reader sets the panel defaults itself even when the file is
    // missing.
    restored.shared.panel.on = false;
    restored.shared.panel.command = 0;
    EXPECT_FALSE(
        ReadAndApplyUserSettings(folder_.filePath("none.txt").toStdString(), Table(), restored));
    EXPECT_TRUE(restored.shared.panel.on);
    EXPECT_EQ(restored.shared.panel.command, 162);
    // A missing file must not reach any driver.
    EXPECT_THAT(test::DriverEvents(), IsEmpty());
}

TEST_F(UserSettingsReader, SectionsMatchByPositionAndId) {
    BuildFromText(kTwoModels);
    struct Case {
        const char* what;
        std::u16string_view text;
        bool matched;
    };
    // A section matches only when both its slot number and its Id match the card in that slot. Ids
    // compare without case but must have the same length, and section names must match exactly, so
    // Gpu10 is not slot 1.
    const Case cases[] = {
        {"swapped models match nothing",
         u"[Gpu1]\r\nId=2204\r\nFanWorkMode=1\r\n[Gpu2]\r\nId=1b82\r\nFanWorkMode=1\r\n", false},
        {"ids compare without case", u"[Gpu1]\r\nId=1B82\r\n", true},
        {"a section for another slot", u"[Gpu3]\r\nId=1b82\r\n", false},
        {"Gpu1 is not Gpu10", u"[Gpu10]\r\nId=1b82\r\n", false},
        {"an id with more characters", u"[Gpu1]\r\nId=1b820\r\n", false},
        {"the second slot alone", u"[Gpu2]\r\nId=2204\r\n", true},
    };
    for (const Case& c : cases) {
        RestoredUserSettings restored;
        // A fresh RestoredUserSettings per case keeps one case's results out of the next.
        EXPECT_EQ(ReadAndApplyUserSettings(File(c.text), Table(), restored), c.matched) << c.what;
    }
}

TEST_F(UserSettingsReader, SwappedModelsTouchNoHardware) {
    BuildFromText(kTwoModels);
    RestoredUserSettings restored;
    EXPECT_FALSE(ReadAndApplyUserSettings(
        File(u"[Gpu1]\r\nId=2204\r\nFanWorkMode=2\r\nFanSpeed=70\r\nPowerTarget=110\r\n"
             u"[Gpu2]\r\nId=1b82\r\nFanWorkMode=2\r\nFanSpeed=70\r\nPowerTarget=110\r\n"),
        Table(), restored));
    EXPECT_THAT(test::DriverEvents(), IsEmpty());
    // Nothing from the unmatched sections is recorded, so the fan mode keeps its initial 0.
    EXPECT_EQ(restored.records[0].fanMode, 0);
}

// A section holding only its Id writes nothing: no clock offsets, power or temperature targets
// of 0 on the boost and offset-clock cards.
TEST_F(UserSettingsReader, AnIdOnlySectionWritesNothing) {
    // Each shipped family replaces the table. The Id is read from the table, so the section
    // matches whatever device that file describes.
    for (const char* machine : {"family_boost1", "family_offset_clock", "family_legacy_a"}) {
        BuildShipped(machine);
        RestoredUserSettings restored;
        const std::u16string id = QString::fromStdString(Table().DeviceIdText(0)).toStdU16String();
        EXPECT_TRUE(
            ReadAndApplyUserSettings(File(u"[Gpu1]\r\nId=" + id + u"\r\n"), Table(), restored))
            << machine;
        EXPECT_THAT(test::DriverEvents(), IsEmpty()) << machine;
    }
}

// The probe set slot 2 up on this card: level 1 runs on VID register 0x16 (port 3, address 0xE0).
TEST_F(UserSettingsReader, Slot2VoltagesInsideTheCodeRangeAreApplied) {
    // The data byte is the VID code in hex: 44 is 2c and 76 is 4c. Codes 43 and 84 fall outside
    // the accepted codes and write nothing.
    struct Case {
        const char16_t* volt;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {u"1000", {"i2c w gpu=0 port=3 addr=0xe0 reg=16 data=2c status=0"}},  // code 44
        {u"1400", {"i2c w gpu=0 port=3 addr=0xe0 reg=16 data=4c status=0"}},  // code 76
        {u"1500", {}},                                                        // code 84
        {u"999", {}},                                                         // code 43
        {u"3650", {}},  // code 256: never wrapped into a byte in range
        {u"-5", {}},
    };
    for (const Case& c : cases) {
        BuildShipped("family_legacy_a");
        RestoredUserSettings restored;
        const std::u16string id = QString::fromStdString(Table().DeviceIdText(0)).toStdU16String();
        ASSERT_TRUE(ReadAndApplyUserSettings(
            File(u"[Gpu1]\r\nId=" + id + u"\r\nGpu2DVolt=" + c.volt + u"\r\n"), Table(), restored));
        std::vector<std::string> writes;
        for (const std::string& line : test::DriverEvents()) {
            // rfind at position 0 is a prefix test, keeping i2c writes and dropping every other
            // driver event.
            if (line.rfind("i2c w", 0) == 0) {
                writes.push_back(line);
            }
        }
        EXPECT_EQ(writes, c.writes) << QString::fromStdU16String(c.volt).toStdString();
        // The record keeps the file's number even when nothing was written, so 3650 and -5 are
        // stored as read.
        EXPECT_EQ(restored.records[0].level1VoltageMv, QString::fromStdU16String(c.volt).toInt());
    }
}

// The other devices that set a GPU voltage take the file's value in their own unit: the slot-7
// controller a VID code within its codes 0 to 25, the slot-3 controller the value as its step
// when it has that step, and an older card without either its driver voltage table, for level 2
// only.
TEST_F(UserSettingsReader, EveryVoltageDeviceTakesTheFileValueInItsOwnUnit) {
    const std::string olderWithoutControllers =
        (std::filesystem::path(ORVEXA_TEST_SOURCE_DIR).parent_path() / "tuning" / "machines" /
         "older_without_voltage_controller.json")
            .string();
    const std::string slot7 =
        std::string(ORVEXA_PROGRAM_DIR) + "/machines/family_older_no_slots.json";
    const std::string slot3 =
        std::string(ORVEXA_PROGRAM_DIR) + "/machines/family_supported_older.json";
    struct Case {
        std::string machine;
        const char16_t* line;
        std::vector<std::string> writes;
    };
    // The slot-7 case writes three registers. 775 gives code 26, one past the codes 0 to 25. For
    // slot 3, 263 would become step 7 if wrapped, since 263 - 256 = 7, so it must write nothing.
    // The older card only takes level 2's voltage, which is Gpu3DPerformanceVolt, so Gpu2DVolt
    // makes no call.
    const Case cases[] = {
        {slot7,
         u"Gpu2DVolt=700",  // code 20
         {"i2c w gpu=0 port=0 addr=0xe0 reg=18 data=14 status=0",
          "i2c w gpu=0 port=0 addr=0xe0 reg=1d data=55 status=0",
          "i2c w gpu=0 port=0 addr=0xe0 reg=19 data=08 status=0"}},
        {slot7, u"Gpu2DVolt=775", {}},  // code 26: beyond the latch's codes
        {slot3, u"Gpu2DVolt=7", {"i2c w gpu=0 port=2 addr=0x60 reg=01 data=07 status=0"}},
        {slot3, u"Gpu2DVolt=263", {}},  // never wrapped into the step 7
        {slot3, u"Gpu2DVolt=11", {}},   // beyond the controller's steps 0 to 10
        {slot3, u"Gpu2DVolt=-1", {}},
        {olderWithoutControllers,
         u"Gpu3DPerformanceVolt=1100",
         {"call 0x7e237d59 gpu=0 status=0", "call 0xcdf27911 gpu=0 status=0"}},
        {olderWithoutControllers, u"Gpu2DVolt=1100", {}},
    };
    for (const Case& c : cases) {
        const std::string line = QString::fromStdU16String(c.line).toStdString();
        SCOPED_TRACE(c.machine + ": " + line);
        BuildTable(c.machine);
        RestoredUserSettings restored;
        const std::u16string id = QString::fromStdString(Table().DeviceIdText(0)).toStdU16String();
        ASSERT_TRUE(ReadAndApplyUserSettings(
            File(u"[Gpu1]\r\nId=" + id + u"\r\n" + c.line + u"\r\n"), Table(), restored));
        std::vector<std::string> writes;
        for (const std::string& event : test::DriverEvents()) {
            // The two calls are the older card's voltage-table driver calls, kept next to the i2c
            // writes so one vector covers every kind of device.
            if (event.rfind("i2c w", 0) == 0 || event.rfind("call 0x7e237d59", 0) == 0 ||
                event.rfind("call 0xcdf27911", 0) == 0) {
                writes.push_back(event);
            }
        }
        EXPECT_EQ(writes, c.writes);
    }
}

// FanSpeed reaches the card only when FanWorkMode is 2 and the speed is inside its range; 101 is
// refused. The mode is recorded either way, and a missing mode records 0.
TEST_F(UserSettingsReader, TheFanLevelIsSetOnlyInsideItsRange) {
    struct Case {
        const char16_t* keys;
        std::int32_t recordedMode;
        bool levelSet;
    };
    const Case cases[] = {
        {u"FanWorkMode=2\r\nFanSpeed=70\r\n", 2, true},
        {u"FanWorkMode=2\r\nFanSpeed=101\r\n", 2, false},
        {u"FanWorkMode=2\r\n", 2, false},
        {u"FanSpeed=70\r\n", 0, false},
    };
    for (const Case& c : cases) {
        BuildFromText(kTwoModels);
        // The sleep count is taken before the call, so only sleeps made by this apply are
        // compared.
        const std::size_t sleepsBefore = sleeper_.Sleeps().size();
        RestoredUserSettings restored;
        ASSERT_TRUE(ReadAndApplyUserSettings(
            File(std::u16string(u"[Gpu1]\r\nId=1b82\r\n") + c.keys), Table(), restored));
        const std::string what = QString::fromStdU16String(c.keys).toStdString();
        EXPECT_EQ(restored.records[0].fanMode, c.recordedMode) << what;
        if (c.levelSet) {
            EXPECT_THAT(test::DriverEvents(), Not(IsEmpty())) << what;
            ASSERT_GT(sleeper_.Sleeps().size(), sleepsBefore) << what;
            // Setting the fan level ends with a 100 ms sleep.
            EXPECT_EQ(sleeper_.Sleeps().back(), std::chrono::milliseconds(100)) << what;
        } else {
            EXPECT_THAT(test::DriverEvents(), IsEmpty()) << what;
            EXPECT_EQ(sleeper_.Sleeps().size(), sleepsBefore) << what;
        }
    }
}

// The program-wide values come from the last matching section: HorizonValue 9 from Gpu2 wins over
// 4. Gpu2 has no LCM_OnOff, so the panel stays on rather than taking Gpu1's 0. The 61-character
// text is cut to kPanelTextCharacters.
TEST_F(UserSettingsReader, ProgramValuesComeFromTheLastMatchingSection) {
    BuildFromText(kTwoModels);
    RestoredUserSettings restored;
    ASSERT_TRUE(ReadAndApplyUserSettings(
        File(u"[Gpu1]\r\nId=1b82\r\nHorizonValue=4\r\nLCM_OnOff=0\r\nLCM_ScreenF=first\r\n"
             u"[Gpu2]\r\nId=2204\r\nHorizonValue=9\r\nLCM_ScreenF="
             u"0123456789012345678901234567890123456789012345678901234567890\r\n"),
        Table(), restored));
    EXPECT_EQ(restored.shared.horizonValue, 9);
    EXPECT_TRUE(restored.shared.panel.on) << "the second section holds no LCM_OnOff";
    EXPECT_EQ(restored.shared.panel.texts[0].size(), kPanelTextCharacters);
}

// A number the driver's unit cannot carry is refused and named before any driver call: an offset
// of 2147483647 MHz once reached the card as -1 MHz through the kHz product.
TEST_F(UserSettingsReader, OutOfRangeNumbersReachNoCardAndAreNamed) {
    // 2147484 MHz times 1000 is 2147484000, past the int32 limit of 2147483647. TempTarget -1 and
    // 256 lie just outside 0 to 255, and PercentOV 101 and -1 lie outside 0 to 100.
    struct Case {
        const char* machine;
        const char16_t* line;
        bool refused;  // false: an in-range control row, which must reach the card
    };
    const Case cases[] = {
        {"family_boost1", u"DyaGpuClock=100", false},
        {"family_boost1", u"DyaGpuClock=2147483647", true},
        {"family_boost1", u"DyaMemClock=2147483647", true},
        {"family_boost1", u"DyaMemClock=-2147483648", true},
        {"family_boost1", u"DyaGpuClock=2147484", true},
        {"family_boost1", u"PowerTarget=-1", true},
        {"family_boost1", u"PowerTarget=4294968", true},
        {"family_boost1", u"TempTarget=-1", true},
        {"family_boost1", u"TempTarget=256", true},
        {"family_offset_clock", u"PercentOV=40", false},
        {"family_offset_clock", u"PercentOV=101", true},
        {"family_offset_clock", u"PercentOV=-1", true},
    };
    for (const Case& c : cases) {
        const std::string line = QString::fromStdU16String(c.line).toStdString();
        SCOPED_TRACE(std::string(c.machine) + ": " + line);
        BuildShipped(c.machine);
        std::string diagnostics;
        // Diagnostics are collected only while the file is read and applied, then silenced again
        // before the next case.
        SetDiagnosticSink([&diagnostics](std::string_view text) { diagnostics += text; });
        RestoredUserSettings restored;
        const std::u16string id = QString::fromStdString(Table().DeviceIdText(0)).toStdU16String();
        ASSERT_TRUE(ReadAndApplyUserSettings(
            File(u"[Gpu1]\r\nId=" + id + u"\r\n" + c.line + u"\r\n"), Table(), restored));
        SetDiagnosticSink([](std::string_view) {});
        if (c.refused) {
            EXPECT_THAT(test::DriverEvents(), IsEmpty());
        } else {
            EXPECT_THAT(test::DriverEvents(), Not(IsEmpty()));
        }
        // The key is the text before '='. The diagnostic must name it exactly when the value is
        // refused, and must not name it when the value is in range.
        const std::string key = line.substr(0, line.find('='));
        EXPECT_EQ(diagnostics.find(key) != std::string::npos, c.refused) << diagnostics;
    }
}

// GpuVF must reach graphics points 0 to 7 except fixed point 3, and MemVF points 8 and 9, as curve
// offsets in kHz. PercentOV must set the over-voltage percent.
TEST_F(UserSettingsReader, AnOffsetClockCardTakesTheCurveOffsetsOnEveryProgrammablePoint) {
    BuildFromText(OffsetClockCard("").c_str());
    RestoredUserSettings restored;
    ASSERT_TRUE(ReadAndApplyUserSettings(
        File(u"[Gpu1]\r\nId=1b82\r\nGpuVF=60000\r\nMemVF=-20000\r\nPercentOV=40\r\n"), Table(),
        restored));
    // Reads the curve back through the GPU layer before CurveStateOf is checked, so the check sees
    // what the card holds.
    ASSERT_EQ(ReadCurveControl(Table(), 0), status::kOk);
    ASSERT_EQ(ReadCurveInfo(Table(), 0), status::kOk);
    const ClockCurveState curve = Table().CurveStateOf(0);
    for (std::uint32_t p = 0; p < 10; ++p) {
        // Fixed point 3 has no offset at all, so it is expected to be empty rather than 0.
        const std::optional<std::int32_t> expected =
            p == 3 ? std::nullopt : std::optional(p < 8 ? 60'000 : -20'000);
        EXPECT_EQ(curve.pointOffsetsKhz[p], expected) << "point " << p;
    }
    ASSERT_EQ(GetOverVoltagePercent(Table(), 0), status::kOk);
    EXPECT_EQ(Table().CurveStateOf(0).overVoltagePercent, 40U);
}

// Each case puts one device at a port-1 address, and availability takes the constant of the
// controller that answers. With no device, the preset 7 stays. The lighting values are recorded
// either way; LED_Timer3 lands in timers[2].
TEST_F(UserSettingsReader, TheLightingProbeFindsTheControllerThatAnswers) {
    struct Case {
        const char* what;
        std::string devices;
        int expected;
    };
    const std::vector<Case> cases{
        {"packet controller", R"({ "port": 1, "address": "0x40" })", kPacketLightingController},
        {"register controller", R"({ "port": 1, "address": "0x8a" })", kRegisterLightingController},
        {"five-mode controller", R"({ "port": 1, "address": "0x58" })",
         kFiveModeLightingController},
        {"none answers: the earlier value stays", "", 7},
    };
    for (const Case& c : cases) {
        BuildFromText(OffsetClockCard(c.devices).c_str());
        RestoredUserSettings restored;
        restored.lightingAvailability = 7;
        ASSERT_TRUE(ReadAndApplyUserSettings(
            File(u"[Gpu1]\r\nId=1b82\r\nLEDMODE=3\r\nLED_R_CR=200\r\nLED_Timer3=5\r\n"), Table(),
            restored));
        EXPECT_EQ(restored.lightingAvailability, c.expected) << c.what;
        EXPECT_EQ(restored.shared.lighting.mode, 3) << c.what;
        EXPECT_EQ(restored.shared.lighting.red, 200) << c.what;
        EXPECT_EQ(restored.shared.lighting.timers[2], 5) << c.what;
        // The table is dropped so that the next case builds a card with a different bus.
        DropTable();
    }
}

// The kTwoModels cards take no lighting state: the mode stays 0 and no driver is called.
TEST_F(UserSettingsReader, OnlyTheNewestCardsTakeOverTheLightingState) {
    BuildFromText(kTwoModels);
    RestoredUserSettings restored;
    ASSERT_TRUE(
        ReadAndApplyUserSettings(File(u"[Gpu2]\r\nId=2204\r\nLEDMODE=3\r\n"), Table(), restored));
    EXPECT_EQ(restored.shared.lighting.mode, 0);
    EXPECT_THAT(test::DriverEvents(), IsEmpty());
}

// A save that does not own the lighting and panel values keeps them from the file it replaces.
TEST_F(UserSettingsReader, TheSharedValuesOfTheLastSectionAreReadWithoutApplying) {
    BuildFromText(kTwoModels);
    const auto shared = ReadSharedUserSettings(
        File(u"[Gpu1]\r\nId=ffff\r\nLEDMODE=1\r\n[Gpu2]\r\nId=eeee\r\nLEDMODE=4\r\nLED_B_CR=9\r\n"
             u"LCM_OnOff=0\r\nLCM_ScreenS=hello\r\nPsmi12V=7\r\n"));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->lighting.mode, 4);
    EXPECT_EQ(shared->lighting.blue, 9);
    EXPECT_FALSE(shared->panel.on);
    EXPECT_EQ(shared->panel.texts[1], u"hello");
    EXPECT_EQ(shared->psmi[2], 7);
    EXPECT_THAT(test::DriverEvents(), IsEmpty());
    EXPECT_FALSE(ReadSharedUserSettings(File(u"; no sections\r\n")));
    EXPECT_FALSE(ReadSharedUserSettings(folder_.filePath("missing.txt").toStdString()));
}

}  // namespace
}  // namespace orvexa::settings
