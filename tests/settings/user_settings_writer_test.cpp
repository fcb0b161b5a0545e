/*
 * Checks the settings writer in three ways: the exact bytes it produces, which keys each condition
 * leaves out or keeps, and whether a written file reads back through CIni and
 * ReadSharedUserSettings. FileBytes and TextOf convert between text and the on-disk form, a FF FE
 * mark followed by UTF-16 little-endian. FullGpu and Shared fill every value, and FullSection is
 * the text those values must produce, so most tests change one field and compare against it. The
 * last tests cover failed writes, which must return false and leave the existing file or non-file
 * path unchanged.
 */
#include "settings/user_settings_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/ini_parser.h"
#include "settings/user_settings_keys.h"
#include "settings/user_settings_reader.h"

namespace orvexa::settings {
namespace {

// The bytes of a file holding `text`: FF FE, then the text in UTF-16 little-endian.
std::string FileBytes(std::u16string_view text) {
    // The two-byte string is the byte-order mark that every expected file starts with; each later
    // unit is appended low byte first.
    std::string bytes{"\xFF\xFE"};
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Widens each byte to one char16_t unit, which is correct only for ASCII input such as the decimal
// digits from std::to_string.
std::u16string Utf16(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// The text of the file's bytes after the byte-order mark.
std::u16string TextOf(const std::string& bytes) {
    std::u16string text;
    // Starts at index 2 to skip the byte-order mark, and the i + 1 bound ignores a trailing odd
    // byte.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // Casting each byte to unsigned char before the OR stops sign extension, so 0xB0, the low
        // byte of the degree sign U+00B0, stays 0xB0 instead of setting every high bit.
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return text;
}

// Returns an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison in the calling test.
std::string ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

// Fills every optional the writer checks, so every conditional key is written. Each level is
// {present, graphics, processor, memory, voltage}; index 0 maps to the Gpu2D keys, index 1 to
// Gpu3DLowPower and index 2 to Gpu3DPerformance.
GpuUserSettings FullGpu() {
    GpuUserSettings gpu;
    gpu.deviceIdText = "1b82";
    gpu.levels[0] = {true, 300000, 600000, 405000, 1000};
    gpu.levels[1] = {true, 550000, 1100000, 810000, std::nullopt};
    gpu.levels[2] = {true, 700000, 1400000, 1000000, 1150};
    gpu.fanWorkMode = 2;
    gpu.fanSpeed = 65;
    gpu.alarmTemperature = 92;
    gpu.clockOffsetGraphicsMhz = 100;
    gpu.clockOffsetMemoryMhz = -50;
    gpu.powerTargetPercent = 110;
    gpu.temperatureTargetC = 83;
    gpu.curveOffsetGraphics = 52000;
    gpu.curveOffsetMemory = -13000;
    gpu.overVoltagePercent = 40;
    return gpu;
}

SharedUserSettings Shared() {
    SharedUserSettings shared;
    shared.horizonValue = 3;
    shared.verticalValue = -4;
    shared.psmi = {1, 2, 3, 4, 5};
    // Lighting fields in order: mode, red, green, blue, then the three timers that kSharedTail
    // expects as LED_Timer1 to LED_Timer3.
    shared.lighting = {2, 255, 128, 0, {10, 20, 30}};
    shared.panel.on = true;
    shared.panel.command = 162;
    shared.panel.fontAndScreen = 7;
    // One text is empty and one holds U+00B0, so both an empty value and a unit wider than one
    // byte get written and read back.
    shared.panel.texts = {u"GPU", u"TEMP", u"", u"\u00b0C", u"FAN"};
    shared.panel.integers = {11, 12, 13};
    return shared;
}

// These lines end every section. GpuVF, MemVF and PercentOV come from the GPU's curve fields, yet
// FullGpu gives them the same values for each GPU. LCM_OnOff is written as 10 when panel.on is
// true; the minimal test shows 0 when it is false.
constexpr std::u16string_view kSharedTail =
    u"GpuVF=52000\r\nMemVF=-13000\r\nPercentOV=40\r\n"
    u"LEDMODE=2\r\nLED_R_CR=255\r\nLED_G_CR=128\r\nLED_B_CR=0\r\n"
    u"LED_Timer1=10\r\nLED_Timer2=20\r\nLED_Timer3=30\r\n"
    u"LCM_OnOff=10\r\nLCM_Cmd=162\r\nLCM_FontAndScreen=7\r\n"
    u"LCM_ScreenF=GPU\r\nLCM_ScreenS=TEMP\r\nLCM_ScreenT=\r\nLCM_ScreenFour=\u00b0C\r\n"
    u"LCM_ScreenFive=FAN\r\n"
    u"LCM_Screen1Int=11\r\nLCM_Screen2Int=12\r\nLCM_Screen3Int=13\r\n";

// Only the section number changes between sections, because every GPU built by FullGpu has Id 1b82
// and the same shared values.
std::u16string FullSection(int number) {
    std::u16string text = u"[Gpu" + Utf16(std::to_string(number)) + u"]\r\n";
    text +=
        u"Id=1b82\r\n"
        u"Gpu2DClock=300000\r\nShader2DClock=600000\r\nMemory2DClock=405000\r\n"
        u"Gpu2DVolt=1000\r\n"
        u"Gpu3DLowPowerClock=550000\r\nShader3DLowPowerClock=1100000\r\n"
        u"Memory3DLowPowerClock=810000\r\n"
        u"Gpu3DPerformanceClock=700000\r\nShader3DPerformaceClock=1400000\r\n"
        u"Memory3DPerformanceClock=1000000\r\nGpu3DPerformanceVolt=1150\r\n"
        u"FanWorkMode=2\r\nFanSpeed=65\r\nAlarmTemperature=92\r\n"
        u"HorizonValue=3\r\nVerticalValue=-4\r\n"
        u"DyaGpuClock=100\r\nDyaMemClock=-50\r\nPowerTarget=110\r\nTempTarget=83\r\n"
        u"Psmi33V=1\r\nPsmi5V=2\r\nPsmi12V=3\r\nPsmiFan1=4\r\nPsmiFan2=5\r\n";
    text += kSharedTail;
    return text;
}

// One full GPU must give exactly FullSection(1): a BOM, an even byte count and no trailing null
// unit.
TEST(UserSettingsWriter, WritesTheWholeFileByteForByte) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(kUserSettingsFileName);
    const std::vector<GpuUserSettings> gpus{FullGpu()};
    ASSERT_TRUE(WriteUserSettingsFile(path.toStdString(), gpus, Shared()));

    const std::string bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 2U);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.size() % 2, 0U);
    EXPECT_NE(bytes.substr(bytes.size() - 2), std::string(2, '\0')) << "no terminating null";
    EXPECT_EQ(bytes, FileBytes(FullSection(1)));
    // Fixes the exact spelling Shader3DPerformaceClock that the reader depends on.
    EXPECT_NE(TextOf(bytes).find(u"\r\nShader3DPerformaceClock=1400000\r\n"), std::u16string::npos);
}

// The lighting file goes through the same writer: with two GPUs the output is two full sections,
// each repeating the shared tail.
TEST(UserSettingsWriter, LedFileIsTheSameFormat) {
    QTemporaryDir folder;
    const QString path = folder.filePath(kLightingSettingsFileName);
    const std::vector<GpuUserSettings> gpus{FullGpu(), FullGpu()};
    ASSERT_TRUE(WriteUserSettingsFile(path.toStdString(), gpus, Shared()));
    EXPECT_EQ(ReadAll(path), FileBytes(FullSection(1) + FullSection(2)))
        << "every section repeats the program-wide values";
}

// Each case changes one field of FullGpu, then checks that one line is gone and that a nearby line
// is still there. The present strings also fix key order:
// "Gpu2DClock=300000\r\nMemory2DClock=405000" shows that dropping Shader2DClock leaves its
// neighbours next to each other.
TEST(UserSettingsWriter, KeysFollowTheirConditions) {
    struct Case {
        const char* what;
        void (*change)(GpuUserSettings&);
        std::u16string_view absent;   // a line no longer written
        std::u16string_view present;  // a line still (or newly) written
    };
    // An empty absent string means nothing must disappear, as in the fan mode 255 case. Setting
    // levels[1].voltageMv to 900 writes no "=900" line, because index 1 has no voltage key.
    const Case cases[] = {
        {"level 1 absent", [](GpuUserSettings& g) { g.levels[0].present = false; }, u"Gpu2DClock=",
         u"Gpu3DLowPowerClock=550000\r\n"},
        {"level 1 absent drops its voltage",
         [](GpuUserSettings& g) { g.levels[0].present = false; }, u"Gpu2DVolt=",
         u"Gpu3DPerformanceVolt=1150\r\n"},
        {"level 3 absent", [](GpuUserSettings& g) { g.levels[1].present = false; },
         u"Memory3DLowPowerClock=", u"Memory2DClock=405000\r\n"},
        {"level 2 absent", [](GpuUserSettings& g) { g.levels[2].present = false; },
         u"Shader3DPerformaceClock=", u"Shader3DLowPowerClock=1100000\r\n"},
        {"level 2 absent drops its voltage",
         [](GpuUserSettings& g) { g.levels[2].present = false; }, u"Gpu3DPerformanceVolt=",
         u"Gpu2DVolt=1000\r\n"},
        {"no processor clock", [](GpuUserSettings& g) { g.levels[0].processorClock.reset(); },
         u"Shader2DClock=", u"Gpu2DClock=300000\r\nMemory2DClock=405000\r\n"},
        {"no voltage rule", [](GpuUserSettings& g) { g.levels[0].voltageMv.reset(); },
         u"Gpu2DVolt=", u"Memory2DClock=405000\r\nGpu3DLowPowerClock="},
        {"level 3 never writes a voltage", [](GpuUserSettings& g) { g.levels[1].voltageMv = 900; },
         u"=900\r\n", u"Memory3DLowPowerClock=810000\r\nGpu3DPerformanceClock="},
        {"automatic fan", [](GpuUserSettings& g) { g.fanWorkMode = 1; }, u"FanSpeed=",
         u"FanWorkMode=1\r\nAlarmTemperature=92\r\n"},
        {"unread fan mode keeps the level", [](GpuUserSettings& g) { g.fanWorkMode = 255; }, u"",
         u"FanWorkMode=255\r\nFanSpeed=65\r\n"},
        {"no alarm controller", [](GpuUserSettings& g) { g.alarmTemperature.reset(); },
         u"AlarmTemperature=", u"FanSpeed=65\r\nHorizonValue=3\r\n"},
        {"no performance states",
         [](GpuUserSettings& g) {
             g.clockOffsetGraphicsMhz.reset();
             g.clockOffsetMemoryMhz.reset();
         },
         u"Dya", u"VerticalValue=-4\r\nPowerTarget=110\r\n"},
        {"no power target", [](GpuUserSettings& g) { g.powerTargetPercent.reset(); },
         u"PowerTarget=", u"DyaMemClock=-50\r\nTempTarget=83\r\n"},
        {"no temperature target", [](GpuUserSettings& g) { g.temperatureTargetC.reset(); },
         u"TempTarget=", u"PowerTarget=110\r\nPsmi33V=1\r\n"},
    };
    for (const Case& c : cases) {
        GpuUserSettings gpu = FullGpu();
        c.change(gpu);
        const std::vector<GpuUserSettings> gpus{gpu};
        const std::u16string text = TextOf(UserSettingsFileBytes(gpus, Shared()));
        // Skipped for an empty absent string, since find of an empty string always returns 0.
        if (!c.absent.empty()) {
            EXPECT_EQ(text.find(c.absent), std::u16string::npos) << c.what;
        }
        EXPECT_NE(text.find(c.present), std::u16string::npos) << c.what;
        // Whatever is removed, the shared tail stays last and the section still starts at offset 0
        // with its Id.
        EXPECT_EQ(text.rfind(kSharedTail), text.size() - kSharedTail.size()) << c.what;
        EXPECT_EQ(text.find(u"[Gpu1]\r\nId=1b82\r\n"), 0U) << c.what;
    }
}

// A default GpuUserSettings writes FanWorkMode=255 and FanSpeed=40 and no level, offset or target
// keys. A default SharedUserSettings still writes LCM_Cmd=162.
TEST(UserSettingsWriter, TheMinimalSectionKeepsItsAlwaysKeys) {
    GpuUserSettings gpu;  // nothing read: no levels, unread fan
    gpu.deviceIdText = "0e22";
    SharedUserSettings shared;
    shared.panel.on = false;
    const std::vector<GpuUserSettings> gpus{gpu};
    EXPECT_EQ(UserSettingsFileBytes(gpus, shared),
              FileBytes(u"[Gpu1]\r\nId=0e22\r\nFanWorkMode=255\r\nFanSpeed=40\r\n"
                        u"HorizonValue=0\r\nVerticalValue=0\r\n"
                        u"Psmi33V=0\r\nPsmi5V=0\r\nPsmi12V=0\r\nPsmiFan1=0\r\nPsmiFan2=0\r\n"
                        u"GpuVF=0\r\nMemVF=0\r\nPercentOV=0\r\n"
                        u"LEDMODE=0\r\nLED_R_CR=0\r\nLED_G_CR=0\r\nLED_B_CR=0\r\n"
                        u"LED_Timer1=0\r\nLED_Timer2=0\r\nLED_Timer3=0\r\n"
                        u"LCM_OnOff=0\r\nLCM_Cmd=162\r\nLCM_FontAndScreen=0\r\n"
                        u"LCM_ScreenF=\r\nLCM_ScreenS=\r\nLCM_ScreenT=\r\nLCM_ScreenFour=\r\n"
                        u"LCM_ScreenFive=\r\n"
                        u"LCM_Screen1Int=0\r\nLCM_Screen2Int=0\r\nLCM_Screen3Int=0\r\n"));
}

// Sections follow the vector's order. The first section equals FullSection(1), and the second,
// with fan mode 1, has no FanSpeed anywhere after its header.
TEST(UserSettingsWriter, TwoGpusGetTheirOwnSectionsInTableOrder) {
    GpuUserSettings first = FullGpu();
    GpuUserSettings second = FullGpu();
    second.deviceIdText = "2204";
    second.fanWorkMode = 1;
    const std::vector<GpuUserSettings> gpus{first, second};
    const std::u16string text = TextOf(UserSettingsFileBytes(gpus, Shared()));
    const std::size_t one = text.find(u"[Gpu1]\r\nId=1b82\r\n");
    const std::size_t two = text.find(u"[Gpu2]\r\nId=2204\r\n");
    ASSERT_EQ(one, 0U);
    ASSERT_NE(two, std::u16string::npos);
    EXPECT_EQ(text.substr(0, two), FullSection(1));
    EXPECT_EQ(text.find(u"FanSpeed=", two), std::u16string::npos);
}

// Forty sections run past 10240 UTF-16 units, and the output must still match unit for unit,
// without being cut at any such size.
TEST(UserSettingsWriter, ManyGpusAreNeverCut) {
    const std::vector<GpuUserSettings> gpus(40, FullGpu());
    std::u16string expected;
    for (int i = 1; i <= 40; ++i) {
        expected += FullSection(i);
    }
    ASSERT_GT(expected.size(), 10240U);
    EXPECT_EQ(UserSettingsFileBytes(gpus, Shared()), FileBytes(expected));
}

// The writer stops a panel text at its first line break, so "ab" is written and "[Gpu9]" never
// appears as a section header.
TEST(UserSettingsWriter, ALineBreakInAPanelTextEndsTheText) {
    SharedUserSettings shared = Shared();
    shared.panel.texts[0] = u"ab\r\n[Gpu9]";
    const std::vector<GpuUserSettings> gpus{FullGpu()};
    const std::u16string text = TextOf(UserSettingsFileBytes(gpus, shared));
    EXPECT_NE(text.find(u"\r\nLCM_ScreenF=ab\r\nLCM_ScreenS="), std::u16string::npos);
    EXPECT_EQ(text.find(u"[Gpu9]"), std::u16string::npos);
}

// The reader looks every key up by the names the writer wrote: a written file gives back each value
// under its key, and the program-wide values come back whole.
TEST(UserSettingsWriter, AWrittenFileReadsBackEveryKey) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path path = folder.filePath(kUserSettingsFileName).toStdString();
    const std::vector<GpuUserSettings> gpus{FullGpu()};
    const SharedUserSettings shared = Shared();
    ASSERT_TRUE(WriteUserSettingsFile(path, gpus, shared));
    CIni ini;
    ASSERT_TRUE(ini.Load(path));

    const GpuUserSettings& gpu = gpus[0];
    struct NumberKey {
        std::u16string_view key;
        std::int32_t value;
    };
    std::vector<NumberKey> numbers;
    for (std::size_t i = 0; i < keys::kLevels.size(); ++i) {
        const LevelUserSettings& level = gpu.levels[i];
        // FullGpu sets every optional dereferenced here; levels[1].voltageMv is the only one left
        // empty, and that level's empty voltage key skips it.
        numbers.push_back({keys::kLevels[i].graphics, *level.graphicsClock});
        numbers.push_back({keys::kLevels[i].processor, *level.processorClock});
        numbers.push_back({keys::kLevels[i].memory, *level.memoryClock});
        if (!keys::kLevels[i].voltage.empty()) {
            numbers.push_back({keys::kLevels[i].voltage, *level.voltageMv});
        }
    }
    numbers.insert(numbers.end(), {{keys::kFanWorkMode, gpu.fanWorkMode},
                                   {keys::kFanSpeed, gpu.fanSpeed},
                                   {keys::kAlarmTemperature, *gpu.alarmTemperature},
                                   {keys::kHorizonValue, shared.horizonValue},
                                   {keys::kVerticalValue, shared.verticalValue},
                                   {keys::kClockOffsetGraphics, *gpu.clockOffsetGraphicsMhz},
                                   {keys::kClockOffsetMemory, *gpu.clockOffsetMemoryMhz},
                                   {keys::kPowerTarget, *gpu.powerTargetPercent},
                                   {keys::kTemperatureTarget, *gpu.temperatureTargetC},
                                   {keys::kCurveOffsetGraphics, gpu.curveOffsetGraphics},
                                   {keys::kCurveOffsetMemory, gpu.curveOffsetMemory},
                                   {keys::kOverVoltagePercent, gpu.overVoltagePercent},
                                   {keys::kLightingMode, shared.lighting.mode},
                                   {keys::kLightingRed, shared.lighting.red},
                                   {keys::kLightingGreen, shared.lighting.green},
                                   {keys::kLightingBlue, shared.lighting.blue},
                                   {keys::kPanelOnOff, kPanelOnValue},
                                   {keys::kPanelCommand, shared.panel.command},
                                   {keys::kPanelFontAndScreen, shared.panel.fontAndScreen}});
    for (std::size_t i = 0; i < keys::kPsmi.size(); ++i) {
        numbers.push_back({keys::kPsmi[i], shared.psmi[i]});
    }
    for (std::size_t i = 0; i < keys::kLightingTimers.size(); ++i) {
        numbers.push_back({keys::kLightingTimers[i], shared.lighting.timers[i]});
    }
    for (std::size_t i = 0; i < keys::kPanelIntegers.size(); ++i) {
        numbers.push_back({keys::kPanelIntegers[i], shared.panel.integers[i]});
    }
    // The section name is kSectionPrefix followed by the 1-based GPU number.
    const std::u16string section = std::u16string(keys::kSectionPrefix) + u"1";
    for (const NumberKey& expected : numbers) {
        SCOPED_TRACE(QString::fromStdU16String(std::u16string(expected.key)).toStdString());
        std::int32_t value = 0;
        ASSERT_TRUE(ini.GetNumber(section, expected.key, value));
        EXPECT_EQ(value, expected.value);
    }
    std::u16string id;
    ASSERT_TRUE(ini.GetString(section, keys::kId, id));
    EXPECT_EQ(id, u"1b82");
    for (std::size_t i = 0; i < keys::kPanelTexts.size(); ++i) {
        std::u16string text;
        ASSERT_TRUE(ini.GetString(section, keys::kPanelTexts[i], text)) << i;
        EXPECT_EQ(text, shared.panel.texts[i]);
    }

    // The program-wide values must come back whole through the reader's own entry point, not just
    // through CIni.
    const std::optional<SharedUserSettings> read = ReadSharedUserSettings(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->horizonValue, shared.horizonValue);
    EXPECT_EQ(read->verticalValue, shared.verticalValue);
    EXPECT_EQ(read->psmi, shared.psmi);
    EXPECT_EQ(read->lighting.mode, shared.lighting.mode);
    EXPECT_EQ(read->lighting.red, shared.lighting.red);
    EXPECT_EQ(read->lighting.green, shared.lighting.green);
    EXPECT_EQ(read->lighting.blue, shared.lighting.blue);
    EXPECT_EQ(read->lighting.timers, shared.lighting.timers);
    EXPECT_EQ(read->panel.on, shared.panel.on);
    EXPECT_EQ(read->panel.command, shared.panel.command);
    EXPECT_EQ(read->panel.fontAndScreen, shared.panel.fontAndScreen);
    EXPECT_EQ(read->panel.texts, shared.panel.texts);
    EXPECT_EQ(read->panel.integers, shared.panel.integers);
}

// The fourth argument is a callable that returns false here, which makes the write fail. The bytes
// already on disk must stay the same, and no other file may be left in the folder.
TEST(UserSettingsWriter, AFailedWriteLeavesThePreviousFileWhole) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(kUserSettingsFileName);
    const std::vector<GpuUserSettings> before{FullGpu()};
    ASSERT_TRUE(WriteUserSettingsFile(path.toStdString(), before, Shared()));
    const std::string previous = ReadAll(path);

    const std::vector<GpuUserSettings> after{FullGpu(), FullGpu()};
    EXPECT_FALSE(WriteUserSettingsFile(path.toStdString(), after, Shared(), [] { return false; }));
    EXPECT_EQ(ReadAll(path), previous);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{kUserSettingsFileName})
        << "no temporary file is left";
}

// The parent of the target is a regular file named "file", so the settings file cannot be created
// and the write returns false.
TEST(UserSettingsWriter, AFileThatCannotBeCreatedFails) {
    QTemporaryDir folder;
    QFile blocker(folder.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::vector<GpuUserSettings> gpus{FullGpu()};
    EXPECT_FALSE(WriteUserSettingsFile(folder.filePath("file/UserSettings.txt").toStdString(), gpus,
                                       Shared()));
}

// A save never turns a device, a FIFO or a folder into a settings file.
TEST(UserSettingsWriter, LeavesWhatIsNotARegularFileInPlace) {
    QTemporaryDir folder;
    const std::filesystem::path fifo = folder.filePath("fifo").toStdString();
    // mkfifo returns 0 on success; mode 0600 gives only the owner read and write access.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path link = folder.filePath("null").toStdString();
    std::filesystem::create_symlink("/dev/null", link);
    const std::filesystem::path folderPath = folder.path().toStdString();
    const std::vector<GpuUserSettings> gpus{FullGpu()};
    for (const std::filesystem::path& path : {fifo, link, folderPath}) {
        SCOPED_TRACE(path.string());
        const auto before = std::filesystem::symlink_status(path).type();
        EXPECT_FALSE(WriteUserSettingsFile(path, gpus, Shared()));
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
    }
    EXPECT_EQ(std::filesystem::status("/dev/null").type(), std::filesystem::file_type::character);
}

}  // namespace
}  // namespace orvexa::settings
