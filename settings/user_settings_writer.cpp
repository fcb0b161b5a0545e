/*
 * Turns per-GPU snapshots and the program-wide values into INI-style text and saves it. Each GPU
 * gets one section, numbered from 1 in the order given. A section holds that GPU's own values,
 * then the same shared lighting, panel, horizon, vertical and "Psmi" values, which repeat in every
 * section. SectionText collects UTF-16 code units with CRLF line ends and emits them as
 * little-endian bytes after a byte order mark. WriteUserSettingsFile first checks that the target
 * may be replaced, then writes through QSaveFile and commits only when the whole write succeeded
 * and the optional gate agrees.
 */
#include "settings/user_settings_writer.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <string_view>

#include "platform/regular_file.h"
#include "settings/user_settings_keys.h"

namespace orvexa::settings {
namespace {

// Builds the text in UTF-16 code units; grows as needed, so no number of GPUs is ever cut.
class SectionText {
  public:
    // The caller chooses the number; for three GPUs the headers run 1, 2, 3.
    void Header(int sectionNumber) {
        text_.push_back(u'[');
        Append(keys::kSectionPrefix);
        AppendAscii(std::to_string(sectionNumber));
        Append(u"]\r\n");
    }
    void Number(std::u16string_view key, std::int32_t value) {
        Append(key);
        text_.push_back(u'=');
        AppendAscii(std::to_string(value));
        Append(u"\r\n");
    }
    // An empty optional writes no line at all, so the reader leaves that value on the card as it
    // is.
    void Number(std::u16string_view key, const std::optional<std::int32_t>& value) {
        if (value) {
            Number(key, *value);
        }
    }
    // A text ends at its first line break: the rest could not be read back as this value.
    void Text(std::u16string_view key, std::u16string_view value) {
        // find_first_of gives npos when there is no break, and substr(0, npos) keeps the whole
        // text; "ab\rcd" is written as "ab".
        const std::size_t end = value.find_first_of(u"\r\n");
        Append(key);
        text_.push_back(u'=');
        Append(value.substr(0, end));
        Append(u"\r\n");
    }

    [[nodiscard]] std::string LittleEndianBytes() const {
        std::string bytes;
        // Two bytes for each code unit, plus two for the byte order mark.
        bytes.reserve((text_.size() + 1) * 2);
        const auto put = [&bytes](char16_t unit) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            // Low byte first: the unit 0x0041 becomes 41 00, and the mark becomes FF FE.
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
        // The callers pass only the output of std::to_string, whose characters are ASCII, so
        // widening each char keeps its value.
        for (const char c : part) {
            text_.push_back(static_cast<char16_t>(c));
        }
    }

    std::u16string text_;
};

void WriteSection(SectionText& out, int sectionNumber, const GpuUserSettings& gpu,
                  const SharedUserSettings& shared) {
    out.Header(sectionNumber);
    // The id goes from UTF-8 to UTF-16 through QString; the reader compares it with the device id
    // without regard to case.
    out.Text(keys::kId, QString::fromStdString(gpu.deviceIdText).toStdU16String());
    for (std::size_t i = 0; i < keys::kLevels.size(); ++i) {
        const LevelUserSettings& level = gpu.levels[i];
        if (!level.present) {
            continue;
        }
        const keys::LevelKeys& names = keys::kLevels[i];
        out.Number(names.graphics, level.graphicsClock);
        out.Number(names.processor, level.processorClock);
        out.Number(names.memory, level.memoryClock);
        if (!names.voltage.empty()) {
            out.Number(names.voltage, level.voltageMv);
        }
    }
    out.Number(keys::kFanWorkMode, gpu.fanWorkMode);
    // Automatic mode saves no speed, and ApplyFan returns before reading a speed in that mode.
    if (gpu.fanWorkMode != kAutomaticFanMode) {
        out.Number(keys::kFanSpeed, gpu.fanSpeed);
    }
    out.Number(keys::kAlarmTemperature, gpu.alarmTemperature);
    out.Number(keys::kHorizonValue, shared.horizonValue);
    out.Number(keys::kVerticalValue, shared.verticalValue);
    out.Number(keys::kClockOffsetGraphics, gpu.clockOffsetGraphicsMhz);
    out.Number(keys::kClockOffsetMemory, gpu.clockOffsetMemoryMhz);
    out.Number(keys::kPowerTarget, gpu.powerTargetPercent);
    out.Number(keys::kTemperatureTarget, gpu.temperatureTargetC);
    for (std::size_t i = 0; i < keys::kPsmi.size(); ++i) {
        out.Number(keys::kPsmi[i], shared.psmi[i]);
    }
    out.Number(keys::kCurveOffsetGraphics, gpu.curveOffsetGraphics);
    out.Number(keys::kCurveOffsetMemory, gpu.curveOffsetMemory);
    out.Number(keys::kOverVoltagePercent, gpu.overVoltagePercent);
    const SharedUserSettings::Lighting& lighting = shared.lighting;
    out.Number(keys::kLightingMode, lighting.mode);
    out.Number(keys::kLightingRed, lighting.red);
    out.Number(keys::kLightingGreen, lighting.green);
    out.Number(keys::kLightingBlue, lighting.blue);
    for (std::size_t i = 0; i < keys::kLightingTimers.size(); ++i) {
        out.Number(keys::kLightingTimers[i], lighting.timers[i]);
    }
    const SharedUserSettings::Panel& panel = shared.panel;
    // The reader counts any value other than kPanelOnValue as off.
    out.Number(keys::kPanelOnOff, panel.on ? kPanelOnValue : 0);
    out.Number(keys::kPanelCommand, panel.command);
    out.Number(keys::kPanelFontAndScreen, panel.fontAndScreen);
    for (std::size_t i = 0; i < keys::kPanelTexts.size(); ++i) {
        out.Text(keys::kPanelTexts[i], panel.texts[i]);
    }
    for (std::size_t i = 0; i < keys::kPanelIntegers.size(); ++i) {
        out.Number(keys::kPanelIntegers[i], panel.integers[i]);
    }
}

}  // namespace

std::string UserSettingsFileBytes(std::span<const GpuUserSettings> gpus,
                                  const SharedUserSettings& shared) {
    SectionText out;
    // Numbering starts at 1 to match the reader's lookup of section gpu + 1.
    int sectionNumber = 1;
    for (const GpuUserSettings& gpu : gpus) {
        WriteSection(out, sectionNumber++, gpu, shared);
    }
    return out.LittleEndianBytes();
}

bool WriteUserSettingsFile(const std::filesystem::path& path, std::span<const GpuUserSettings> gpus,
                           const SharedUserSettings& shared, const CommitGate& gate) {
    const std::string bytes = UserSettingsFileBytes(gpus, shared);
    // The atomic save renames a new file over the target: over a device, a FIFO or a folder that
    // would destroy what was there (a save to /dev/full as root would replace the device node).
    if (!platform::MayReplaceWithFile(path)) {
        return false;
    }
    QSaveFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    // A short write and a gate that returns false both abandon the save; an empty gate counts as
    // approval.
    if (file.write(bytes.data(), size) != size || (gate && !gate())) {
        file.cancelWriting();
        file.commit();  // removes the temporary file; the previous file stays as it was
        return false;
    }
    // commit replaces the target with the new file and reports whether that succeeded.
    return file.commit();
}

}  // namespace orvexa::settings
