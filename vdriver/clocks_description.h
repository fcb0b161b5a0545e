// The part of a GPU's description about its clock offsets, voltages, performance states 2.0,
// locks, over-voltage and voltage/frequency curve. Every field is optional: a card of the
// offset-clock families (performance states 2.0 with curve, locks and over-voltage percent), of
// the boost families (performance states 2.0 with a base voltage and over-voltage offset) or an
// older card (the performance-state voltage table) gets its family's defaults from its device id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vdriver/field_reader.h"

namespace orvexa::vdriver {

// A delta's limits as the driver reports them: kHz for clocks, µV for voltages.
struct DeltaRange {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    [[nodiscard]] bool Holds(std::int64_t value) const {
        return value >= minimum && value <= maximum;
    }
    [[nodiscard]] bool Editable() const { return minimum != 0 || maximum != 0; }
};

// The curve control structure holds 255 points although the point mask has 256 bits.
inline constexpr std::uint32_t kMaxCurvePoints = 255;

struct CurveDescription {
    std::optional<std::uint32_t> graphicsPoints;  // the graphics domain's points come first
    std::optional<std::uint32_t> memoryPoints;    // then the memory domain's
    std::vector<std::uint32_t> fixedPoints;       // points that take no frequency offset
    std::optional<DeltaRange> graphicsDeltaKhz;
    std::optional<DeltaRange> memoryDeltaKhz;
};

struct ClocksDescription {
    std::optional<bool> pstates20;
    std::optional<bool> offsetClockControls;  // locks, over-voltage percent, the curve
    std::optional<bool> voltageTable;
    std::optional<DeltaRange> graphicsDeltaKhz;  // of the P0 clock entries
    std::optional<DeltaRange> memoryDeltaKhz;
    std::optional<std::uint32_t> baseVoltageUv;
    std::optional<DeltaRange> baseVoltageDeltaUv;
    std::optional<DeltaRange> overVoltageDeltaUv;
    CurveDescription curve;
    std::uint32_t overVoltagePercent = 0;
    std::uint32_t voltageLockUv = 0;  // 0: the voltage lock starts released
};

// The description with the family's defaults filled in: what the driver answers from.
struct ClockCapabilities {
    bool pstates20 = false;
    bool offsetClockControls = false;
    bool voltageTable = false;
    DeltaRange graphicsDeltaKhz;
    DeltaRange memoryDeltaKhz;
    std::uint32_t baseVoltageUv = 0;
    DeltaRange baseVoltageDeltaUv;
    DeltaRange overVoltageDeltaUv;
    std::uint32_t graphicsPoints = 0;
    std::uint32_t memoryPoints = 0;
    std::vector<std::uint32_t> fixedPoints;
    DeltaRange curveGraphicsDeltaKhz;
    DeltaRange curveMemoryDeltaKhz;
    std::uint32_t overVoltagePercent = 0;
    std::uint32_t voltageLockUv = 0;

    [[nodiscard]] std::uint32_t CurvePoints() const { return graphicsPoints + memoryPoints; }
    [[nodiscard]] bool IsFixedPoint(std::uint32_t point) const;
};

// `pciDeviceId` is the 16-bit device id: it picks the family whose defaults apply.
ClockCapabilities ResolveClocks(const ClocksDescription& description, std::uint16_t pciDeviceId);

// Reads the GPU's optional "clocks" object; a bad field fails the reader with its path.
void ReadClocksDescription(FieldReader& reader, const json& gpu, const std::string& path,
                           ClocksDescription& out);

}  // namespace orvexa::vdriver
