// Where the main window prints numbers: the 30 value areas, each with its kind (a bit-mask code
// callers select rows with), rectangle, format selector, alignment, colour, font size and the
// views it stays empty in; the texts the readout rows and the slider rows print; the temperature
// colour; and which frame each of the four gauges shows. The window draws the texts right-aligned
// character by character into the rectangles and loads the frames (ui/skin_pictures.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "monitor/gpu_readout.h"
#include "ui/skin_pictures.h"

namespace orvexa {

// What a row prints.
enum class ValueShown : std::uint8_t {
    Nothing,
    Temperature,           // "%3d" °C, and the temperature gauge
    FanPercent,            // "%3d" %, and the fan gauge (not for a card without a controllable fan)
    VoltageSetting,        // the voltage slider by the board's voltage method
    SliderLowByte,         // "%4d" of the position's low byte
    MemoryVoltage,         // the memory-voltage slider in volts
    OffsetSliderTimes10,   // offset-clock cards: "%4d" of the position × 10
    OffsetSlider3,         // offset-clock cards: "%3d" of the position
    VoltageOffset,         // "+%3d" of the position × 20, or × 5 on fine-step voltage devices
    GpuClockSlider,        // "%4d" when the graphics domain is present; empty on offset-clock cards
    BoostGpuOffset,        // boost-family cards: "%3d"; empty otherwise
    OffsetSlider4,         // offset-clock cards: "%4d"
    MemoryClockSlider,     // "%4d" when the memory domain is present; empty on offset-clock cards
    BoostMemoryOffset,     // boost-family cards: "%3d"; empty otherwise
    Slider3,               // "%3d" of the position
    FanSlider,             // "%3d" (not for a card without a controllable fan)
    GpuClock,              // "%4d" MHz, and the GPU-clock gauge
    MemoryClock,           // "%4d" MHz, and the memory-clock gauge
    PercentSlider,         // "%3d %"
    PercentSliderTimes10,  // "%3d %" of the position × 10
};

struct ValueRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct ValueArea {
    int kind;
    ValueRect rect;
    int selector;
    int alignment;
    std::uint32_t colour;  // COLORREF 0x00BBGGRR; the temperature row's is chosen per value
    int fontSize;
    std::uint8_t skippedViews;  // bit v: the row prints nothing in skin view v
    ValueShown shows;
};

constexpr std::uint8_t Views(std::initializer_list<int> views) {
    std::uint8_t bits = 0;
    for (const int view : views) {
        bits = static_cast<std::uint8_t>(bits | (1U << view));
    }
    return bits;
}

// clang-format off
inline constexpr std::array<ValueArea, 30> kValueAreas{{
    {  1, {  0,   0,   0,   0}, 0, 0, 0x000000, 12, 0,                  ValueShown::Nothing},
    {  2, {  0,   0,   1,   1}, 2, 4, 0xFFFFFF, 12, 0,                  ValueShown::Temperature},
    {131, {  0,   0,   1,   1}, 2, 4, 0x0000FF, 12, 0,                  ValueShown::FanPercent},
    {132, {  0,   0,   1,   1}, 2, 4, 0x808080, 12, 0,                  ValueShown::Nothing},
    { 32, {800, 232, 860, 246}, 0, 4, 0xFAFAFA, 12, Views({2, 3, 4}),    ValueShown::VoltageSetting},
    {140, {800, 232, 860, 246}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4}),    ValueShown::SliderLowByte},
    {142, {700, 232, 860, 246}, 0, 4, 0xFFFFFF, 12, 0,                  ValueShown::MemoryVoltage},
    {149, {800, 232, 860, 246}, 0, 4, 0xFFFFFF, 12, 0,                  ValueShown::OffsetSliderTimes10},
    {148, {807, 281, 860, 295}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4, 6}), ValueShown::OffsetSlider3},
    {129, {800, 328, 860, 342}, 0, 4, 0xFFFFFF, 12, 0,                  ValueShown::VoltageOffset},
    {  4, {800, 378, 860, 392}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4}),    ValueShown::GpuClockSlider},
    {135, {800, 378, 860, 392}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4}),    ValueShown::BoostGpuOffset},
    {146, {807, 378, 860, 392}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4}),    ValueShown::OffsetSlider4},
    {147, {807, 427, 860, 441}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4}),    ValueShown::OffsetSlider4},
    { 16, {807, 427, 860, 441}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4}),    ValueShown::MemoryClockSlider},
    {136, {807, 427, 860, 441}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4}),    ValueShown::BoostMemoryOffset},
    {138, {807, 476, 860, 490}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4}),    ValueShown::Slider3},
    {139, {815, 524, 860, 538}, 0, 4, 0xFFFFFF, 12, Views({2, 3, 4}),    ValueShown::Slider3},
    {137, {807, 500, 860, 500}, 0, 4, 0xFFFFFF, 12, 0,                  ValueShown::Nothing},
    {  8, {807, 500, 860, 500}, 0, 4, 0xFFFFFF, 12, 0,                  ValueShown::Nothing},
    { 64, {807, 379, 860, 393}, 0, 4, 0xFAFAFA, 12, Views({1, 2, 3, 4}), ValueShown::FanSlider},
    {133, {  0,   0,   0,   0}, 2, 4, 0xFAF220, 12, 0,                  ValueShown::GpuClock},
    {134, {  0,   0,   1,   1}, 2, 4, 0x808080, 12, 0,                  ValueShown::MemoryClock},
    {143, {870, 347, 907, 366}, 0, 4, 0xFFFFFF, 12, Views({1, 3, 4}),    ValueShown::Slider3},
    {144, {870, 382, 907, 401}, 0, 4, 0xFFFFFF, 12, Views({1, 3, 4}),    ValueShown::Slider3},
    {145, {870, 417, 907, 436}, 0, 4, 0xFFFFFF, 12, Views({1, 3, 4}),    ValueShown::Slider3},
    {150, {800, 280, 860, 300}, 0, 4, 0xFFFFFF, 12, Views({1, 2, 3, 4}), ValueShown::Slider3},
    {151, {800, 330, 860, 350}, 0, 4, 0xFFFFFF, 12, Views({1, 2, 3, 4}), ValueShown::Slider3},
    {152, {780, 253, 825, 273}, 0, 1, 0xFFFFFF,  8, Views({1, 2, 4, 6}), ValueShown::PercentSlider},
    {153, {780, 368, 825, 388}, 0, 1, 0xFFFFFF,  8, Views({1, 2, 4, 6}), ValueShown::PercentSliderTimes10},
}};
// clang-format on

// The row takes part in a call with this mask; the main window's paint passes 0xFF.
[[nodiscard]] constexpr bool Selected(const ValueArea& area, int mask) {
    return (mask & area.kind) != 0;
}
[[nodiscard]] constexpr bool ShownInView(const ValueArea& area, int view) {
    return view < 0 || view > 7 || (area.skippedViews & (1U << view)) == 0;
}
// The temperature and fan rows are redrawn whenever a row is invalidated, erased or not.
[[nodiscard]] constexpr bool AlwaysInvalidated(const ValueArea& area) {
    return area.kind == 2 || area.kind == 131;
}

inline constexpr std::uint32_t kTemperatureColour = 0x808080;
inline constexpr std::uint32_t kHotTemperatureColour = 0x0000FD;
inline constexpr int kHotTemperatureC = 111;

[[nodiscard]] constexpr std::uint32_t TemperatureColour(int celsius) {
    return celsius >= kHotTemperatureC ? kHotTemperatureColour : kTemperatureColour;
}

// One row's text; empty prints nothing.
struct ValueText {
    std::string text;
    std::uint32_t colour = 0;
};

// The text of a readout row (temperature, fan, GPU clock, memory clock) for the shown GPU; a
// value of -1 prints nothing. Other rows print nothing here.
enum class CoolerControl { Controllable, NoControllableCooler };
[[nodiscard]] ValueText ReadoutRowText(const ValueArea& area, const GpuReadout& readout,
                                       CoolerControl cooler);

// What a slider row needs to know of the shown GPU's card.
struct SliderCard {
    bool sliderVisible = true;
    bool offsetClockCard = false;
    bool boostFamily = false;
    bool graphicsDomainPresent = true;
    bool memoryDomainPresent = true;
    bool fineVoltageSteps = false;  // the voltage offset counts 5 mV a step instead of 20
    bool noControllableCooler = false;
};
// The text of a slider row at `position`; the voltage-setting and memory-voltage rows, whose
// texts depend on the board's voltage method, and the readout rows print nothing here.
[[nodiscard]] ValueText SliderRowText(const ValueArea& area, int position, const SliderCard& card);

// The frame a gauge shows for a value: temperature and fan 0..10, the clocks 1..61.
[[nodiscard]] int GaugeFrame(ui::Gauge gauge, int value);

}  // namespace orvexa
