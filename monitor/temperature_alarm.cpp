/*
 * Checks each tick's GPU temperatures against the alarm temperature kept in the registry and, for
 * each GPU above it, plays a tone and then either opens the alarm dialog or asks for a power-off.
 * CheckTemperatureAlarm rereads the armed flag into the options block and the alarm index from the
 * registry, colours the shown GPU's label, and hands each hot reading to RaiseAlarm. RaiseAlarm
 * records the GPU in the tick's report, whose flags limit the tone and the power-off request to
 * one each per tick.
 */
#include "monitor/temperature_alarm.h"

#include <algorithm>

namespace orvexa::monitor {
namespace {

constexpr std::string_view kAlarmSetName = "TemperatureAlarmSet";
constexpr std::string_view kAlarmValueName = "TemperatureAlarmValue";

// The catalogue's texts carry one printf number; every language formats it the same way.
std::u16string ReplaceNumber(std::u16string text, std::int32_t number) {
    // Only the first "%d" is replaced; a text without one comes back unchanged.
    const std::size_t at = text.find(u"%d");
    if (at == std::u16string::npos) {
        return text;
    }
    const std::string digits = std::to_string(number);
    // The digits are ASCII, so widening each char to char16_t keeps the same characters.
    return text.replace(at, 2, std::u16string(digits.begin(), digits.end()));
}

}  // namespace

std::int32_t AlarmTemperatureCelsius(std::int32_t storedIndex) {
    const settings::OptionDefinition* option = settings::FindOption(kAlarmValueName);
    // An index the option rejects falls back to the option's default; an accepted stored 3 gives
    // 95 + 3 = 98.
    const std::int32_t index = option->Accepts(storedIndex) ? storedIndex : option->defaultValue;
    return kAlarmTemperatureBase + index;
}

std::u16string AlarmText(const CMultiLangSupp& catalogue, GpuIndex gpu) {
    // GPU indices start at 0 but the text counts from 1, so GPU 0 prints as 1.
    return ReplaceNumber(catalogue.Text(Entry::GpuTemperatureTooHigh), std::int32_t{gpu} + 1);
}

TemperatureAlarm::TemperatureAlarm(platform::Registry& registry, settings::OptionsBlock& options,
                                   const CMultiLangSupp& catalogue, AlarmView& view,
                                   platform::TonePlayer& tone, platform::SystemShutdown& shutdown)
    : registry_(registry),
      options_(options),
      catalogue_(catalogue),
      view_(view),
      tone_(tone),
      shutdown_(shutdown) {}

AlarmTickReport TemperatureAlarm::CheckTemperatureAlarm(std::span<const AlarmReading> readings,
                                                        GpuIndex shownGpu) {
    AlarmTickReport report;
    const bool anyTemperature = std::any_of(
        readings.begin(), readings.end(), [](const AlarmReading& r) { return r.temperatureRead; });
    // With no temperature read this tick the registry is not touched and the report stays unarmed.
    if (!anyTemperature) {
        return report;
    }
    ReadArmedFlag();
    report.armed = options_.TemperatureAlarmSet;
    if (!report.armed) {
        return report;
    }
    report.alarmTemperatureCelsius = ReadAlarmTemperature();
    for (const AlarmReading& reading : readings) {
        if (!reading.temperatureRead) {
            continue;
        }
        // The label is coloured on every armed tick that read the shown GPU's temperature, hot or
        // not.
        if (reading.gpu == shownGpu) {
            view_.SetAlarmLabelColour(kAlarmLabelColour);
        }
        // Strictly above: with an alarm temperature of 95, a reading of 95 stays quiet and 96
        // raises the alarm.
        if (reading.temperatureCelsius > report.alarmTemperatureCelsius) {
            RaiseAlarm(reading.gpu, reading.temperatureCelsius, report);
        }
    }
    return report;
}

// A failed read leaves the flag as it was.
void TemperatureAlarm::ReadArmedFlag() {
    settings::ReadOptionInto(registry_, *settings::FindOption(kAlarmSetName), options_);
}

// A failed read gives the lowest alarm temperature.
std::int32_t TemperatureAlarm::ReadAlarmTemperature() const {
    std::int32_t index = 0;
    // Read into a local rather than the options block, so only the armed flag is kept in options_.
    settings::ReadOption(registry_, kAlarmValueName, index);
    return AlarmTemperatureCelsius(index);
}

void TemperatureAlarm::RaiseAlarm(GpuIndex gpu, std::int32_t temperatureCelsius,
                                  AlarmTickReport& report) {
    report.overTemperature.push_back(gpu);
    // Tones of several GPUs at once would sound as one.
    if (!report.tonePlayed) {
        tone_.Play(kAlarmToneHz, kAlarmToneDuration);
        report.tonePlayed = true;
    }
    const std::u16string text = AlarmText(catalogue_, gpu);
    // Above the power-off temperature no dialog opens, though the GPU is still listed and the tone
    // still plays.
    if (temperatureCelsius > kPowerOffTemperature) {
        // One request per tick: each may wait seconds for an answer that will not change.
        if (!report.powerOff) {
            report.powerOff = shutdown_.RequestPowerOff(text);
        }
        return;
    }
    // The dialog shows one GPU's text; while it is open, later hot GPUs and later ticks add
    // nothing to it.
    if (!view_.AlarmDialogOpen()) {
        view_.ShowAlarmDialog(text);
        report.dialogShown = true;
    }
}

}  // namespace orvexa::monitor
