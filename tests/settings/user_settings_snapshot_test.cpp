// The user settings of a virtual card, read through the GPU layer and written to a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "gpu/diagnostics.h"
#include "gpu_table_fixture.h"
#include "settings/ini_parser.h"
#include "settings/user_settings_writer.h"

namespace orvexa::settings {
namespace {

// Two cards: the first with levels 1 and 2, policies and targets; the second with no policies.
constexpr const char* kMachine = R"({ "gpus": [
  { "pci": { "deviceId": "0x1b8210de" }, "fullName": "card",
    "levels": [
      { "level": 0, "flags": 1, "domains": [ { "domain": 0, "currentKhz": 300000 },
                                             { "domain": 4, "currentKhz": 405000 } ] },
      { "level": 2, "flags": 4, "domains": [ { "domain": 0, "currentKhz": 1683000 },
                                             { "domain": 4, "currentKhz": 5005000 } ] } ],
    "thermal": { "ambientC": 30, "idlePowerW": 20, "maxPowerW": 200 },
    "thermalPolicies": [ { "id": 1, "minC": 60, "defaultC": 83, "maxC": 90 } ] },
  { "pci": { "deviceId": "0x220410de" }, "fullName": "other",
    "levels": [ { "level": 2, "flags": 4, "domains": [ { "domain": 0, "currentKhz": 1500000 } ] } ],
    "thermal": { "ambientC": 30, "idlePowerW": 20, "maxPowerW": 200 },
    "power": { "supported": false }, "thermalPolicies": [] } ] })";

// Builds the two-card machine from kMachine in a temp file named with the process id, and keeps
// diagnostics silent until TearDown restores the previous sink.
class UserSettingsSnapshot : public test::GpuTableFixture {
  protected:
    void SetUp() override {
        previousSink_ = SetDiagnosticSink([](std::string_view) {});
        machine_ = std::filesystem::temp_directory_path() /
                   ("orvexa-user-settings-" + std::to_string(::getpid()) + ".json");
        std::ofstream(machine_) << kMachine;
        BuildTable(machine_.string());
    }
    void TearDown() override {
        std::filesystem::remove(machine_);
        test::GpuTableFixture::TearDown();
        SetDiagnosticSink(previousSink_);
    }

    std::filesystem::path machine_;
    DiagnosticSink previousSink_;
};

// Writes each card's settings read from the virtual hardware, then reads them back with CIni. Ids
// are the first four hex digits of each deviceId.
TEST_F(UserSettingsSnapshot, WritesEveryGpuFromTheHardware) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(kUserSettingsFileName).toStdString();
    // Default shared values are enough, and Gpu2's LCM_Cmd of 162 shows that they are written into
    // every section.
    ASSERT_TRUE(WriteUserSettingsFromHardware(path, Table(), SharedUserSettings{}));

    QFile written(QString::fromStdString(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The trace shows the whole file as text, skipping the two BOM bytes and reading half the
    // remaining byte count as UTF-16 units.
    SCOPED_TRACE(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                    (bytes.size() - 2) / 2)
                     .toStdString());
    CIni ini;
    ASSERT_TRUE(ini.Load(path));
    std::u16string id;
    ASSERT_TRUE(ini.GetString(u"Gpu1", u"Id", id));
    EXPECT_EQ(id, u"1b82");
    ASSERT_TRUE(ini.GetString(u"Gpu2", u"Id", id));
    EXPECT_EQ(id, u"2204");

    struct Expected {
        const char16_t* section;
        const char16_t* key;
        std::optional<std::int32_t> value;  // empty: the key is not written
    };
    // Level 0 fills the Gpu2D keys and level 2 the Gpu3DPerformance keys. With no level 1,
    // Gpu3DLowPowerClock is missing. With only domains 0 and 4, Shader2DClock and Gpu2DVolt are
    // missing. TempTarget takes the policy's default of 83. Gpu2 has no level 0, no power support
    // and no policies, so it has no Gpu2DClock, PowerTarget or TempTarget.
    const Expected expected[] = {
        {u"Gpu1", u"Memory2DClock", 405000},
        {u"Gpu1", u"Shader2DClock", std::nullopt},
        {u"Gpu1", u"Gpu3DLowPowerClock", std::nullopt},
        {u"Gpu1", u"Gpu3DPerformanceClock", 1683000},
        {u"Gpu1", u"Memory3DPerformanceClock", 5005000},
        {u"Gpu1", u"Gpu2DVolt", std::nullopt},
        {u"Gpu1", u"TempTarget", 83},
        {u"Gpu2", u"Gpu3DPerformanceClock", 1500000},
        {u"Gpu2", u"Gpu2DClock", std::nullopt},
        {u"Gpu2", u"PowerTarget", std::nullopt},
        {u"Gpu2", u"TempTarget", std::nullopt},
        {u"Gpu2", u"LCM_Cmd", 162},
    };
    for (const Expected& e : expected) {
        std::int32_t value = 0;
        const bool found = ini.GetNumber(e.section, e.key, value);
        const std::string what =
            QString::fromStdU16String(std::u16string(e.section) + u"/" + e.key).toStdString();
        ASSERT_EQ(found, e.value.has_value()) << what;
        if (e.value) {
            EXPECT_EQ(value, *e.value) << what;
        }
    }
    // Level 0 is the running level, so its clock is checked within 1000 of 300000 instead of
    // exactly.
    std::int32_t running = 0;  // the running level's clock moves a little while it runs
    ASSERT_TRUE(ini.GetNumber(u"Gpu1", u"Gpu2DClock", running));
    EXPECT_NEAR(running, 300000, 1000);
    std::int32_t mode = 0;
    // Only the presence of these keys is checked; mode is reused as scratch space for both reads.
    EXPECT_TRUE(ini.GetNumber(u"Gpu1", u"FanWorkMode", mode));
    EXPECT_TRUE(ini.GetNumber(u"Gpu1", u"PowerTarget", mode));
}

}  // namespace
}  // namespace orvexa::settings
