#include "settings/user_settings_writer.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <string_view>

namespace orvexa::settings {
namespace {

// Builds the text in UTF-16 code units; grows as needed, so no number of GPUs is ever cut.
class SectionText {
  public:
    void Header(int sectionNumber) {
        Append(u"[Gpu");
        AppendAscii(std::to_string(sectionNumber));
        Append(u"]\r\n");
    }
    void Number(std::u16string_view key, std::int32_t value) {
        Append(key);
        text_.push_back(u'=');
        AppendAscii(std::to_string(value));
        Append(u"\r\n");
    }
    void Number(std::u16string_view key, const std::optional<std::int32_t>& value) {
        if (value) {
            Number(key, *value);
        }
    }
    // A text ends at its first line break: the rest could not be read back as this value.
    void Text(std::u16string_view key, std::u16string_view value) {
        const std::size_t end = value.find_first_of(u"\r\n");
        Append(key);
        text_.push_back(u'=');
        Append(value.substr(0, end));
        Append(u"\r\n");
    }

    [[nodiscard]] std::string LittleEndianBytes() const {
        std::string bytes;
        bytes.reserve((text_.size() + 1) * 2);
        const auto put = [&bytes](char16_t unit) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        };
        put(u'\xFEFF');
        for (const char16_t unit : text_) {
            put(unit);
        }
        return bytes;
    }

  private:
    void Append(std::u16string_view part) { text_.append(part); }
    void AppendAscii(std::string_view part) {
        for (const char c : part) {
            text_.push_back(static_cast<char16_t>(c));
        }
    }

    std::u16string text_;
};

struct LevelKeys {
    std::u16string_view graphics;
    std::u16string_view processor;
    std::u16string_view memory;
    std::u16string_view voltage;  // empty: the level keeps no voltage
};

// In the order of kFileLevelOrder. "Shader3DPerformaceClock" is the spelling files hold.
constexpr std::array<LevelKeys, 3> kLevelKeys{{
    {u"Gpu2DClock", u"Shader2DClock", u"Memory2DClock", u"Gpu2DVolt"},
    {u"Gpu3DLowPowerClock", u"Shader3DLowPowerClock", u"Memory3DLowPowerClock", u""},
    {u"Gpu3DPerformanceClock", u"Shader3DPerformaceClock", u"Memory3DPerformanceClock",
     u"Gpu3DPerformanceVolt"},
}};

constexpr std::int32_t kPanelOnValue = 10;

void WriteSection(SectionText& out, int sectionNumber, const GpuUserSettings& gpu,
                  const SharedUserSettings& shared) {
    out.Header(sectionNumber);
    out.Text(u"Id", QString::fromStdString(gpu.deviceIdText).toStdU16String());
    for (std::size_t i = 0; i < kLevelKeys.size(); ++i) {
        const LevelUserSettings& level = gpu.levels[i];
        if (!level.present) {
            continue;
        }
        const LevelKeys& keys = kLevelKeys[i];
        out.Number(keys.graphics, level.graphicsClock);
        out.Number(keys.processor, level.processorClock);
        out.Number(keys.memory, level.memoryClock);
        if (!keys.voltage.empty()) {
            out.Number(keys.voltage, level.voltageMv);
        }
    }
    out.Number(u"FanWorkMode", gpu.fanWorkMode);
    if (gpu.fanWorkMode != kAutomaticFanMode) {
        out.Number(u"FanSpeed", gpu.fanSpeed);
    }
    out.Number(u"AlarmTemperature", gpu.alarmTemperature);
    out.Number(u"HorizonValue", shared.horizonValue);
    out.Number(u"VerticalValue", shared.verticalValue);
    out.Number(u"DyaGpuClock", gpu.clockOffsetGraphicsMhz);
    out.Number(u"DyaMemClock", gpu.clockOffsetMemoryMhz);
    out.Number(u"PowerTarget", gpu.powerTargetPercent);
    out.Number(u"TempTarget", gpu.temperatureTargetC);
    static constexpr std::array<std::u16string_view, 5> kPsmiKeys{u"Psmi33V", u"Psmi5V", u"Psmi12V",
                                                                  u"PsmiFan1", u"PsmiFan2"};
    for (std::size_t i = 0; i < kPsmiKeys.size(); ++i) {
        out.Number(kPsmiKeys[i], shared.psmi[i]);
    }
    out.Number(u"GpuVF", gpu.curveOffsetGraphics);
    out.Number(u"MemVF", gpu.curveOffsetMemory);
    out.Number(u"PercentOV", gpu.overVoltagePercent);
    const SharedUserSettings::Lighting& lighting = shared.lighting;
    out.Number(u"LEDMODE", lighting.mode);
    out.Number(u"LED_R_CR", lighting.red);
    out.Number(u"LED_G_CR", lighting.green);
    out.Number(u"LED_B_CR", lighting.blue);
    out.Number(u"LED_Timer1", lighting.timers[0]);
    out.Number(u"LED_Timer2", lighting.timers[1]);
    out.Number(u"LED_Timer3", lighting.timers[2]);
    const SharedUserSettings::Panel& panel = shared.panel;
    out.Number(u"LCM_OnOff", panel.on ? kPanelOnValue : 0);
    out.Number(u"LCM_Cmd", panel.command);
    out.Number(u"LCM_FontAndScreen", panel.fontAndScreen);
    static constexpr std::array<std::u16string_view, 5> kTextKeys{
        u"LCM_ScreenF", u"LCM_ScreenS", u"LCM_ScreenT", u"LCM_ScreenFour", u"LCM_ScreenFive"};
    for (std::size_t i = 0; i < kTextKeys.size(); ++i) {
        out.Text(kTextKeys[i], panel.texts[i]);
    }
    static constexpr std::array<std::u16string_view, 3> kIntegerKeys{
        u"LCM_Screen1Int", u"LCM_Screen2Int", u"LCM_Screen3Int"};
    for (std::size_t i = 0; i < kIntegerKeys.size(); ++i) {
        out.Number(kIntegerKeys[i], panel.integers[i]);
    }
}

}  // namespace

std::string UserSettingsFileBytes(std::span<const GpuUserSettings> gpus,
                                  const SharedUserSettings& shared) {
    SectionText out;
    int sectionNumber = 1;
    for (const GpuUserSettings& gpu : gpus) {
        WriteSection(out, sectionNumber++, gpu, shared);
    }
    return out.LittleEndianBytes();
}

bool WriteUserSettingsFile(const std::filesystem::path& path, std::span<const GpuUserSettings> gpus,
                           const SharedUserSettings& shared, const CommitGate& gate) {
    const std::string bytes = UserSettingsFileBytes(gpus, shared);
    QSaveFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || (gate && !gate())) {
        file.cancelWriting();
        file.commit();  // removes the temporary file; the previous file stays as it was
        return false;
    }
    return file.commit();
}

}  // namespace orvexa::settings
