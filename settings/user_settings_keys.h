// The keys of the user settings file, each spelled once: the writer writes these names and the
// reader looks up the same ones, so the two cannot disagree. The spellings are those of files
// already written and must not change: the level-2 processor clock is "Shader3DPerformaceClock".
#pragma once

#include <array>
#include <string_view>

namespace orvexa::settings::keys {

// Section "[Gpu<n>]" belongs to the GPU at table position n - 1.
inline constexpr std::u16string_view kSectionPrefix = u"Gpu";
inline constexpr std::u16string_view kId = u"Id";

struct LevelKeys {
    std::u16string_view graphics;
    std::u16string_view processor;
    std::u16string_view memory;
    std::u16string_view voltage;  // empty: the level keeps no voltage
};
// Levels 1, 3 and 2, the order the file holds them in (kFileLevelOrder).
inline constexpr std::array<LevelKeys, 3> kLevels{{
    {u"Gpu2DClock", u"Shader2DClock", u"Memory2DClock", u"Gpu2DVolt"},
    {u"Gpu3DLowPowerClock", u"Shader3DLowPowerClock", u"Memory3DLowPowerClock", u""},
    {u"Gpu3DPerformanceClock", u"Shader3DPerformaceClock", u"Memory3DPerformanceClock",
     u"Gpu3DPerformanceVolt"},
}};
inline constexpr std::u16string_view kLevel2Voltage = kLevels[2].voltage;

inline constexpr std::u16string_view kFanWorkMode = u"FanWorkMode";
inline constexpr std::u16string_view kFanSpeed = u"FanSpeed";
inline constexpr std::u16string_view kAlarmTemperature = u"AlarmTemperature";
inline constexpr std::u16string_view kHorizonValue = u"HorizonValue";
inline constexpr std::u16string_view kVerticalValue = u"VerticalValue";
inline constexpr std::u16string_view kClockOffsetGraphics = u"DyaGpuClock";
inline constexpr std::u16string_view kClockOffsetMemory = u"DyaMemClock";
inline constexpr std::u16string_view kPowerTarget = u"PowerTarget";
inline constexpr std::u16string_view kTemperatureTarget = u"TempTarget";
// 3.3 V, 5 V, 12 V, fan 1, fan 2.
inline constexpr std::array<std::u16string_view, 5> kPsmi{u"Psmi33V", u"Psmi5V", u"Psmi12V",
                                                          u"PsmiFan1", u"PsmiFan2"};
inline constexpr std::u16string_view kCurveOffsetGraphics = u"GpuVF";
inline constexpr std::u16string_view kCurveOffsetMemory = u"MemVF";
inline constexpr std::u16string_view kOverVoltagePercent = u"PercentOV";

inline constexpr std::u16string_view kLightingMode = u"LEDMODE";
inline constexpr std::u16string_view kLightingRed = u"LED_R_CR";
inline constexpr std::u16string_view kLightingGreen = u"LED_G_CR";
inline constexpr std::u16string_view kLightingBlue = u"LED_B_CR";
inline constexpr std::array<std::u16string_view, 3> kLightingTimers{u"LED_Timer1", u"LED_Timer2",
                                                                    u"LED_Timer3"};

inline constexpr std::u16string_view kPanelOnOff = u"LCM_OnOff";
inline constexpr std::u16string_view kPanelCommand = u"LCM_Cmd";
inline constexpr std::u16string_view kPanelFontAndScreen = u"LCM_FontAndScreen";
inline constexpr std::array<std::u16string_view, 5> kPanelTexts{
    u"LCM_ScreenF", u"LCM_ScreenS", u"LCM_ScreenT", u"LCM_ScreenFour", u"LCM_ScreenFive"};
inline constexpr std::array<std::u16string_view, 3> kPanelIntegers{
    u"LCM_Screen1Int", u"LCM_Screen2Int", u"LCM_Screen3Int"};

}  // namespace orvexa::settings::keys
