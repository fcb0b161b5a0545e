// The over-temperature alarm. While the user has it armed, every refresh tick compares each GPU's
// temperature with the alarm temperature (95 to 99 °C, chosen in the settings dialog); above it
// the program sounds a tone, tells the user in a small dialog, and above 120 °C asks the system to
// power the machine off. It runs on the interface thread from the readouts the refresh delivers,
// and nothing in it waits: the tone plays in another process, the dialog is modeless, and only a
// power-off request waits for the system's answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/multi_lang_supp.h"
#include "gpu/gpu_record.h"
#include "platform/registry.h"
#include "platform/system_shutdown.h"
#include "platform/tone.h"
#include "settings/registry_options.h"

namespace orvexa::monitor {

// The alarm label's colour while the alarm is armed (COLORREF 0x00BBGGRR: red).
inline constexpr std::uint32_t kAlarmLabelColour = 0x0000F5;
inline constexpr std::int32_t kAlarmToneHz = 2300;
inline constexpr std::chrono::milliseconds kAlarmToneDuration{800};
// The alarm temperature is this plus the chosen list index.
inline constexpr std::uint8_t kAlarmTemperatureBase = 95;
// Above this the alarm powers the machine off instead of opening its dialog.
inline constexpr std::int32_t kPowerOffTemperature = 120;

// What the alarm asks of the main window.
class AlarmView {
  public:
    virtual ~AlarmView() = default;
    // Colours the main window's alarm label.
    virtual void SetAlarmLabelColour(std::uint32_t colorref) = 0;
    // Whether the alarm dialog is on the screen; there is never more than one.
    [[nodiscard]] virtual bool AlarmDialogOpen() const = 0;
    // Opens the alarm dialog (the program's name as title, `text`, an "OK" button) and returns at
    // once: the dialog is modeless, so the ticks go on while it is open.
    virtual void ShowAlarmDialog(std::u16string_view text) = 0;
};

// One GPU's temperature as the tick's refresh read it.
struct AlarmReading {
    GpuIndex gpu = 0;
    std::int32_t temperatureCelsius = -1;
    bool temperatureRead = false;  // a failed read (temperature −1) never raises the alarm
};

// What one tick did, for the window to report a failed power-off.
struct AlarmTickReport {
    bool armed = false;
    std::int32_t alarmTemperatureCelsius = kAlarmTemperatureBase;
    std::vector<GpuIndex> overTemperature;  // the GPUs above the alarm temperature, in order
    bool tonePlayed = false;
    bool dialogShown = false;
    // Set when the tick asked for a power-off; a failed one is asked for again on the next tick.
    std::optional<platform::PowerOffResult> powerOff;
};

// The alarm temperature for a stored list index: 95 + index. An index outside the settings
// dialog's list (0 to 4) counts as 0, as every option outside its range counts as its default.
[[nodiscard]] std::int32_t AlarmTemperatureCelsius(std::int32_t storedIndex);

// Message 5 with the 1-based GPU number: "GPU 1 temperature is too high!!!\n".
[[nodiscard]] std::u16string AlarmText(const CMultiLangSupp& catalogue, GpuIndex gpu);

class TemperatureAlarm {
  public:
    // `options` is the program's options block, whose TemperatureAlarmSet follows the registry.
    // Everything passed in must outlive the alarm.
    TemperatureAlarm(platform::Registry& registry, settings::OptionsBlock& options,
                     const CMultiLangSupp& catalogue, AlarmView& view, platform::TonePlayer& tone,
                     platform::SystemShutdown& shutdown);

    // One refresh tick: `readings` in GPU order, `shownGpu` the GPU the main window shows. The
    // options are read again on every tick that has a temperature, so a change made outside the
    // program takes effect at once. At most one tone and one power-off request per tick, however
    // many GPUs are too hot.
    AlarmTickReport CheckTemperatureAlarm(std::span<const AlarmReading> readings,
                                          GpuIndex shownGpu);

  private:
    void ReadArmedFlag();
    [[nodiscard]] std::int32_t ReadAlarmTemperature() const;
    void RaiseAlarm(GpuIndex gpu, std::int32_t temperatureCelsius, AlarmTickReport& report);

    platform::Registry& registry_;
    settings::OptionsBlock& options_;
    const CMultiLangSupp& catalogue_;
    AlarmView& view_;
    platform::TonePlayer& tone_;
    platform::SystemShutdown& shutdown_;
};

}  // namespace orvexa::monitor
