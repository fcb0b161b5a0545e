/*
 * Turns a value area plus the shown GPU's readings or slider position into the text and colour the
 * window prints, and picks a gauge's frame from a value. ReadoutRowText serves the four readout
 * rows and SliderRowText the slider rows, each choosing by the area's shows field. A row that does
 * not apply to the card returns an empty ValueText. Text pairs the number with the area's own
 * colour; only the temperature row takes its colour from TemperatureColour.
 */
#include "monitor/value_areas.h"

#include <algorithm>
#include <cstdio>

namespace orvexa {
namespace {

std::string Printed(const char* format, int value) {
    std::array<char, 24> text{};
    // 24 bytes hold any int in these formats; snprintf truncates if needed and always writes the
    // terminating zero.
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

ValueText Text(const ValueArea& area, const char* format, int value) {
    return {Printed(format, value), area.colour};
}

// ⌈value / step⌉ for value >= 0.
constexpr int CeilDiv(int value, int step) {
    // For step 10: 0 gives 0, 1 through 10 give 1, and 95 gives 10.
    return (value + step - 1) / step;
}

}  // namespace

ValueText ReadoutRowText(const ValueArea& area, const GpuReadout& readout, CoolerControl cooler) {
    switch (area.shows) {
        case ValueShown::Temperature:
            // Only -1 marks a failed read; any other value, negative ones included, is printed.
            if (readout.temperature == -1) {
                return {};
            }
            return {Printed("%3d", readout.temperature), TemperatureColour(readout.temperature)};
        case ValueShown::FanPercent:
            // A card without a controllable cooler shows no fan text even when a percentage was
            // read.
            if (readout.fanPercent == -1 || cooler == CoolerControl::NoControllableCooler) {
                return {};
            }
            return Text(area, "%3d", readout.fanPercent);
        case ValueShown::GpuClock:
            return readout.gpuClock == -1 ? ValueText{} : Text(area, "%4d", readout.gpuClock);
        case ValueShown::MemoryClock:
            return readout.memClock == -1 ? ValueText{} : Text(area, "%4d", readout.memClock);
        // Rows of any other kind print nothing here.
        default:
            return {};
    }
}

ValueText SliderRowText(const ValueArea& area, int position, const SliderCard& card) {
    if (!card.sliderVisible) {
        return {};
    }
    switch (area.shows) {
        case ValueShown::SliderLowByte:
            // Only the low byte is shown: position 300 prints " 44".
            return Text(area, "%4d", position & 0xFF);
        case ValueShown::OffsetSliderTimes10:
            return card.offsetClockCard ? Text(area, "%4d", position * 10) : ValueText{};
        case ValueShown::OffsetSlider3:
            return card.offsetClockCard ? Text(area, "%3d", position) : ValueText{};
        case ValueShown::OffsetSlider4:
            return card.offsetClockCard ? Text(area, "%4d", position) : ValueText{};
        case ValueShown::VoltageOffset:
            // Position 3 prints "+ 60" at 20 per step and "+ 15" with fine steps.
            return Text(area, "+%3d", position * (card.fineVoltageSteps ? 5 : 20));
        case ValueShown::GpuClockSlider:
            return card.graphicsDomainPresent && !card.offsetClockCard ? Text(area, "%4d", position)
                                                                       : ValueText{};
        case ValueShown::MemoryClockSlider:
            return card.memoryDomainPresent && !card.offsetClockCard ? Text(area, "%4d", position)
                                                                     : ValueText{};
        case ValueShown::BoostGpuOffset:
        case ValueShown::BoostMemoryOffset:
            return card.boostFamily ? Text(area, "%3d", position) : ValueText{};
        case ValueShown::Slider3:
            return Text(area, "%3d", position);
        case ValueShown::FanSlider:
            return card.noControllableCooler ? ValueText{} : Text(area, "%3d", position);
        case ValueShown::PercentSlider:
            // "%%" prints one percent sign, so position 7 gives "  7 %".
            return Text(area, "%3d %%", position);
        case ValueShown::PercentSliderTimes10:
            return Text(area, "%3d %%", position * 10);
        default:
            return {};
    }
}

int GaugeFrame(ui::Gauge gauge, int value) {
    switch (gauge) {
        case ui::Gauge::Temperature:
        case ui::Gauge::FanPercent:
            // Clamped to 0..100, then tenths rounded up: 0 gives frame 0, 55 gives 6, and 100 or
            // more gives 10.
            return CeilDiv(std::clamp(value, 0, 100), 10);
        case ui::Gauge::MemoryClock:
            // Steps of 160 MHz plus one: 0 gives 1, 1000 gives 8, and 9600 or more gives 61.
            return CeilDiv(std::clamp(value, 0, 9600), 160) + 1;
        case ui::Gauge::GpuClock:
            break;
    }
    // The GPU clock uses steps of 60 MHz plus one: 1500 gives 26, and 3600 or more gives 61.
    return CeilDiv(std::clamp(value, 0, 3600), 60) + 1;
}

}  // namespace orvexa
