// The value-area table, the texts of the readout and slider rows, the temperature colour and the
// gauge frames.
#include "monitor/value_areas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvexa {
namespace {

using ui::Gauge;

// One gauge, a value fed to it, and the frame it must pick.
struct FrameCase {
    Gauge gauge;
    int value;
    int frame;
};

TEST(GaugeFrames, FollowTheValueWithinEachGaugesFrames) {
    // The cases pin both ends of each gauge. For temperature and memory clock, -1 and 0 share the
    // lowest listed frame while 1 already moves up one. Values past the top clamp: 100 and 125 °C
    // both give frame 10, and 3600 and 5000 MHz both give 61. Meanwhile 3000 and 3001 MHz land on
    // adjacent frames.
    const FrameCase cases[] = {
        {Gauge::Temperature, -1, 0},     {Gauge::Temperature, 0, 0},
        {Gauge::Temperature, 1, 1},      {Gauge::Temperature, 57, 6},
        {Gauge::Temperature, 100, 10},   {Gauge::Temperature, 125, 10},
        {Gauge::FanPercent, -1, 0},      {Gauge::FanPercent, 57, 6},
        {Gauge::FanPercent, 60, 6},      {Gauge::FanPercent, 100, 10},
        {Gauge::FanPercent, 130, 10},    {Gauge::MemoryClock, -1, 1},
        {Gauge::MemoryClock, 0, 1},      {Gauge::MemoryClock, 1, 2},
        {Gauge::MemoryClock, 4004, 27},  {Gauge::MemoryClock, 9600, 61},
        {Gauge::MemoryClock, 12000, 61}, {Gauge::GpuClock, 0, 1},
        {Gauge::GpuClock, 3000, 51},     {Gauge::GpuClock, 3001, 52},
        {Gauge::GpuClock, 3600, 61},     {Gauge::GpuClock, 5000, 61},
    };
    for (const FrameCase& c : cases) {
        const int frame = GaugeFrame(c.gauge, c.value);
        EXPECT_EQ(frame, c.frame) << "gauge " << static_cast<int>(c.gauge) << " value " << c.value;
        // Besides the exact frame, every result must stay inside the gauge's own frame range.
        EXPECT_GE(frame, ui::FramesOf(c.gauge).firstFrame);
        EXPECT_LE(frame, ui::FramesOf(c.gauge).lastFrame);
    }
}

// Dereferences the find_if result without checking it, so it may only be asked for a kind present
// in kValueAreas.
const ValueArea& RowShowing(ValueShown shows) {
    return *std::find_if(kValueAreas.begin(), kValueAreas.end(),
                         [shows](const ValueArea& area) { return area.shows == shows; });
}

TEST(ValueAreas, TheTemperaturePrintsGreyBelow111RedFrom111AndNothingWhenUnknown) {
    const ValueArea& row = RowShowing(ValueShown::Temperature);
    // Values are right-aligned in three characters, so 7 prints as "  7". 110 still prints in
    // 0x808080 and 111 switches to 0x0000FD.
    const struct {
        int celsius;
        const char* text;
        std::uint32_t colour;
    } cases[] = {{105, "105", 0x808080},
                 {110, "110", 0x808080},
                 {111, "111", 0x0000FD},
                 {7, "  7", 0x808080}};
    for (const auto& c : cases) {
        GpuReadout readout;
        readout.temperature = c.celsius;
        const ValueText text = ReadoutRowText(row, readout, CoolerControl::Controllable);
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(text.colour, c.colour) << c.celsius;
    }
    GpuReadout unknown;
    unknown.temperature = -1;
    EXPECT_EQ(ReadoutRowText(row, unknown, CoolerControl::Controllable).text, "");
}

TEST(ValueAreas, ReadoutRowsPrintTheirFieldsAndNothingForMinusOne) {
    GpuReadout readout;
    readout.fanPercent = 57;
    readout.gpuClock = 1683;
    readout.memClock = -1;
    // The fan percent prints in three columns when the cooler is controllable and not at all
    // without one. The GPU clock prints four digits in its fixed colour, and a memory clock of -1
    // prints nothing.
    EXPECT_EQ(
        ReadoutRowText(RowShowing(ValueShown::FanPercent), readout, CoolerControl::Controllable)
            .text,
        " 57");
    EXPECT_EQ(ReadoutRowText(RowShowing(ValueShown::FanPercent), readout,
                             CoolerControl::NoControllableCooler)
                  .text,
              "");
    const ValueText clock =
        ReadoutRowText(RowShowing(ValueShown::GpuClock), readout, CoolerControl::Controllable);
    EXPECT_EQ(clock.text, "1683");
    EXPECT_EQ(clock.colour, 0xFAF220U);
    EXPECT_EQ(
        ReadoutRowText(RowShowing(ValueShown::MemoryClock), readout, CoolerControl::Controllable)
            .text,
        "");
}

TEST(ValueAreas, AMaskSelectsTheRowsSharingABitAndViewsSilenceTheirRows) {
    const auto selected = [](int mask) {
        return std::count_if(kValueAreas.begin(), kValueAreas.end(),
                             [mask](const ValueArea& area) { return Selected(area, mask); });
    };
    // Mask 0xFF selects 30 rows and bit 1 alone 13, so a row is picked by any bit it shares with
    // the mask.
    EXPECT_EQ(selected(0xFF), 30);
    EXPECT_EQ(selected(1), 13);  // the odd kinds
    const ValueArea& fanSlider = RowShowing(ValueShown::FanSlider);
    EXPECT_FALSE(ShownInView(fanSlider, 1));
    EXPECT_TRUE(ShownInView(fanSlider, 5));
    // Temperature and fan percent rows are invalidated on every refresh; the fan slider row is
    // not.
    EXPECT_TRUE(AlwaysInvalidated(RowShowing(ValueShown::Temperature)));
    EXPECT_TRUE(AlwaysInvalidated(RowShowing(ValueShown::FanPercent)));
    EXPECT_FALSE(AlwaysInvalidated(fanSlider));
}

TEST(ValueAreas, SliderRowsPrintThePositionInTheirFormat) {
    // Each SliderCard differs from a default one in a single flag, so each case tests that flag
    // alone.
    const SliderCard plain;
    SliderCard offsetClock;
    offsetClock.offsetClockCard = true;
    SliderCard boost;
    boost.boostFamily = true;
    SliderCard fine;
    fine.fineVoltageSteps = true;
    SliderCard hidden;
    hidden.sliderVisible = false;
    // SliderLowByte prints only the low byte, so 0x1F4 (500) prints 244. Times10 rows multiply the
    // position by 10. A voltage offset of 3 prints 60 on a plain card and 15 with fine steps, so
    // 20 or 5 per step. Rows tied to one card kind print nothing on other cards, and a hidden
    // slider prints nothing.
    const struct {
        ValueShown shows;
        int position;
        const SliderCard* card;
        const char* text;
    } cases[] = {
        {ValueShown::SliderLowByte, 0x1F4, &plain, " 244"},
        {ValueShown::OffsetSliderTimes10, 12, &offsetClock, " 120"},
        {ValueShown::OffsetSliderTimes10, 12, &plain, ""},
        {ValueShown::VoltageOffset, 3, &plain, "+ 60"},
        {ValueShown::VoltageOffset, 3, &fine, "+ 15"},
        {ValueShown::GpuClockSlider, 705, &plain, " 705"},
        {ValueShown::GpuClockSlider, 705, &offsetClock, ""},
        {ValueShown::BoostGpuOffset, 50, &boost, " 50"},
        {ValueShown::BoostGpuOffset, 50, &plain, ""},
        {ValueShown::PercentSlider, 90, &plain, " 90 %"},
        {ValueShown::PercentSliderTimes10, 9, &plain, " 90 %"},
        {ValueShown::FanSlider, 40, &hidden, ""},
    };
    for (const auto& c : cases) {
        // Numbers print right-aligned: four columns for most rows, three for the boost offset and
        // percent rows, and the percent rows add " %".
        EXPECT_EQ(SliderRowText(RowShowing(c.shows), c.position, *c.card).text, c.text)
            << "row showing " << static_cast<int>(c.shows) << " at " << c.position;
    }
}

}  // namespace
}  // namespace orvexa
