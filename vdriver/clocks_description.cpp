/*
 * Turns a GPU's optional "clocks" description into the capabilities the driver answers from.
 * Reading goes through FieldReader: each helper reads its key only when present, checks its range
 * and records a failure with the field's path, while absent keys leave the description's optional
 * fields empty. ResolveClocks then starts from a family chosen by device id (the offset-clock
 * list, the boost list, or otherwise the voltage-table family) and lets each field the description
 * sets replace the default. Curve point counts are bounded by kMaxCurvePoints while reading, and
 * memoryPoints is clamped once more after resolving.
 */
#include "vdriver/clocks_description.h"

#include <algorithm>
#include <array>

namespace orvexa::vdriver {
namespace {

// The chips whose driver speaks performance states 2.0, as the driver knows them: with the
// curve, locks and over-voltage percent, and the older boost chips without them.
constexpr std::array<std::uint16_t, 22> kOffsetClockChips{
    0x1B80, 0x1B81, 0x1C02, 0x1C03, 0x1C82, 0x1C81, 0x1B84, 0x1B06, 0x1D01, 0x1C07, 0x1B87,
    0x1B82, 0x1C06, 0x1C04, 0x1C83, 0x1B83, 0x1E04, 0x1E07, 0x1E82, 0x1E87, 0x1F02, 0x1F07};
constexpr std::array<std::uint16_t, 39> kBoostChips{
    0x1180, 0x1189, 0x1188, 0x1183, 0x11C0, 0x1185, 0x1195, 0x0FC1, 0x0FC6, 0x11C6,
    0x0FC0, 0x124B, 0x11C2, 0x1284, 0x1282, 0x11C8, 0x1380, 0x1381, 0x0FC8, 0x1287,
    0x0F02, 0x1288, 0x0FC9, 0x11C5, 0x11CB, 0x128B, 0x1005, 0x1004, 0x1184, 0x1187,
    0x100A, 0x1007, 0x13C2, 0x13C0, 0x1401, 0x17C2, 0x17C8, 0x1402, 0x1407};

// Bounds for described values: clock deltas within ±4,000,000 kHz, voltage deltas within ±500,000
// µV, absolute voltages up to 2,000,000 µV.
constexpr std::int32_t kMaxDeltaKhz = 4'000'000;
constexpr std::int32_t kMaxDeltaUv = 500'000;
constexpr std::uint32_t kMaxVoltageUv = 2'000'000;
constexpr std::uint32_t kMaxOverVoltagePercent = 100;

// Linear search over a short fixed table.
template <std::size_t N>
bool Contains(const std::array<std::uint16_t, N>& ids, std::uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The defaults of a family; a card of no such family has neither path.
ClockCapabilities OffsetClockDefaults() {
    // 80 graphics points plus 1 memory point give CurvePoints() 81, within 255. Both voltage delta
    // ranges stay {0, 0}, so Editable() is false for them.
    ClockCapabilities caps;
    caps.pstates20 = true;
    caps.offsetClockControls = true;
    caps.graphicsDeltaKhz = {-200'000, 1'000'000};
    caps.memoryDeltaKhz = {-1'000'000, 1'000'000};
    caps.baseVoltageUv = 800'000;  // these cards move their voltage by the percent and the lock
    caps.graphicsPoints = 80;
    caps.memoryPoints = 1;
    caps.curveGraphicsDeltaKhz = {-400'000, 2'000'000};  // counted on the doubled clock
    caps.curveMemoryDeltaKhz = {-1'000'000, 1'000'000};
    return caps;
}

ClockCapabilities BoostDefaults() {
    // No curve points and no offset clock controls. Both voltage delta ranges start at 0, so these
    // can only be raised.
    ClockCapabilities caps;
    caps.pstates20 = true;
    caps.graphicsDeltaKhz = {-135'000, 135'000};
    caps.memoryDeltaKhz = {-500'000, 500'000};
    caps.baseVoltageUv = 1'162'000;
    caps.baseVoltageDeltaUv = {0, 37'500};
    caps.overVoltageDeltaUv = {0, 87'500};
    return caps;
}

// A device id found in neither list gets only voltageTable; all its ranges stay {0, 0} and it has
// no curve.
ClockCapabilities FamilyDefaults(std::uint16_t pciDeviceId) {
    if (Contains(kOffsetClockChips, pciDeviceId)) {
        return OffsetClockDefaults();
    }
    if (Contains(kBoostChips, pciDeviceId)) {
        return BoostDefaults();
    }
    ClockCapabilities caps;
    caps.voltageTable = true;
    return caps;
}

// A signed JSON integer within [-limit, limit]; absent leaves `out` alone.
void ReadSigned(FieldReader& reader, const json& object, const std::string& path, const char* key,
                std::int32_t limit, std::int32_t& out) {
    // The value is read as 64-bit before comparing, so a number beyond int32 is refused rather
    // than wrapped. With limit 500000, -600000 fails, 1.5 fails as not an integer, and the message
    // reads "expected an integer from -500000 to 500000".
    if (!object.contains(key)) {
        return;
    }
    const json& value = object.at(key);
    const bool integer = value.is_number_integer();
    const std::int64_t number = integer ? value.get<std::int64_t>() : 0;
    if (!integer || number < -limit || number > limit) {
        reader.Fail(
            FieldReader::Join(path, key),
            "expected an integer from " + std::to_string(-limit) + " to " + std::to_string(limit));
        return;
    }
    out = static_cast<std::int32_t>(number);
}

void ReadDeltaRange(FieldReader& reader, const json& object, const std::string& path,
                    const char* key, std::int32_t limit, std::optional<DeltaRange>& out) {
    // A missing object leaves `out` unchanged; a missing "min" or "max" inside it stays 0. The
    // range must contain 0, so {"min":100,"max":200} fails. The zero check runs only while the
    // reader has not failed.
    const json* range = reader.Object(object, path, key);
    if (range == nullptr) {
        return;
    }
    const std::string p = FieldReader::Join(path, key);
    DeltaRange read;
    ReadSigned(reader, *range, p, "min", limit, read.minimum);
    ReadSigned(reader, *range, p, "max", limit, read.maximum);
    if (!reader.Failed() && (read.minimum > 0 || read.maximum < 0)) {
        reader.Fail(p, "the range must hold 0 (no change)");
    }
    out = read;
}

void ReadCurve(FieldReader& reader, const json& clocks, const std::string& path,
               CurveDescription& out) {
    // The contains() checks tell an absent count from a written 0, so only written counts override
    // the family's. Each fixed point must be an unsigned index below 255, and reading stops at the
    // first bad one.
    const json* curve = reader.Object(clocks, path, "curve");
    if (curve == nullptr) {
        return;
    }
    const std::string p = FieldReader::Join(path, "curve");
    std::uint32_t graphics = 0;
    std::uint32_t memory = 0;
    reader.ReadInteger(*curve, p, "graphicsPoints", graphics, false, kMaxCurvePoints);
    reader.ReadInteger(*curve, p, "memoryPoints", memory, false, kMaxCurvePoints);
    if (curve->contains("graphicsPoints")) {
        out.graphicsPoints = graphics;
    }
    if (curve->contains("memoryPoints")) {
        out.memoryPoints = memory;
    }
    ReadDeltaRange(reader, *curve, p, "graphicsDeltaKhz", kMaxDeltaKhz, out.graphicsDeltaKhz);
    ReadDeltaRange(reader, *curve, p, "memoryDeltaKhz", kMaxDeltaKhz, out.memoryDeltaKhz);
    const json* fixed = reader.Array(*curve, p, "fixedPoints");
    for (std::size_t i = 0; fixed != nullptr && i < fixed->size(); ++i) {
        std::uint64_t point = 0;
        if (!FieldReader::ToUnsigned(fixed->at(i), point) || point >= kMaxCurvePoints) {
            reader.Fail(FieldReader::Index(FieldReader::Join(p, "fixedPoints"), i),
                        "expected a point index from 0 to " + std::to_string(kMaxCurvePoints - 1));
            return;
        }
        out.fixedPoints.push_back(static_cast<std::uint32_t>(point));
    }
}

void ReadFlags(FieldReader& reader, const json& clocks, const std::string& path,
               ClocksDescription& out) {
    // The same absent-versus-false distinction for the three flags: only a key that is present
    // sets its optional.
    const auto readOptional = [&](const char* key, std::optional<bool>& flag) {
        bool value = false;
        reader.ReadBool(clocks, path, key, value);
        if (clocks.contains(key)) {
            flag = value;
        }
    };
    readOptional("pstates20", out.pstates20);
    readOptional("offsetClockControls", out.offsetClockControls);
    readOptional("voltageTable", out.voltageTable);
}

template <typename T>
void Override(const std::optional<T>& described, T& out) {
    if (described) {
        out = *described;
    }
}

}  // namespace

// Linear search; the list comes straight from the description.
bool ClockCapabilities::IsFixedPoint(std::uint32_t point) const {
    return std::find(fixedPoints.begin(), fixedPoints.end(), point) != fixedPoints.end();
}

// The family defaults come first and each described field overrides them. Then memoryPoints is cut
// to what fits beside graphicsPoints: a described graphicsPoints of 250 on an offset-clock card
// keeps memoryPoints at min(1, 5) = 1, and 255 leaves it 0.
ClockCapabilities ResolveClocks(const ClocksDescription& description, std::uint16_t pciDeviceId) {
    ClockCapabilities caps = FamilyDefaults(pciDeviceId);
    Override(description.pstates20, caps.pstates20);
    Override(description.offsetClockControls, caps.offsetClockControls);
    Override(description.voltageTable, caps.voltageTable);
    Override(description.graphicsDeltaKhz, caps.graphicsDeltaKhz);
    Override(description.memoryDeltaKhz, caps.memoryDeltaKhz);
    Override(description.baseVoltageUv, caps.baseVoltageUv);
    Override(description.baseVoltageDeltaUv, caps.baseVoltageDeltaUv);
    Override(description.overVoltageDeltaUv, caps.overVoltageDeltaUv);
    Override(description.curve.graphicsPoints, caps.graphicsPoints);
    Override(description.curve.memoryPoints, caps.memoryPoints);
    Override(description.curve.graphicsDeltaKhz, caps.curveGraphicsDeltaKhz);
    Override(description.curve.memoryDeltaKhz, caps.curveMemoryDeltaKhz);
    // The parser keeps each count within the structure; a family default may not leave room.
    caps.memoryPoints = std::min(caps.memoryPoints, kMaxCurvePoints - caps.graphicsPoints);
    // Fixed points, over-voltage percent and voltage lock have no family default and always come
    // from the description, empty or 0 when not described.
    caps.fixedPoints = description.curve.fixedPoints;
    caps.overVoltagePercent = description.overVoltagePercent;
    caps.voltageLockUv = description.voltageLockUv;
    return caps;
}

// baseVoltageUv is read through a local so an absent key leaves its optional empty;
// overVoltagePercent and voltageLockUv are plain fields read in place. The final check adds only
// the described counts: 200 graphics plus 100 memory fails, while a family default's total is
// handled in ResolveClocks.
void ReadClocksDescription(FieldReader& reader, const json& gpu, const std::string& path,
                           ClocksDescription& out) {
    const json* clocks = reader.Object(gpu, path, "clocks");
    if (clocks == nullptr) {
        return;
    }
    const std::string p = FieldReader::Join(path, "clocks");
    ReadFlags(reader, *clocks, p, out);
    ReadDeltaRange(reader, *clocks, p, "graphicsDeltaKhz", kMaxDeltaKhz, out.graphicsDeltaKhz);
    ReadDeltaRange(reader, *clocks, p, "memoryDeltaKhz", kMaxDeltaKhz, out.memoryDeltaKhz);
    ReadDeltaRange(reader, *clocks, p, "baseVoltageDeltaUv", kMaxDeltaUv, out.baseVoltageDeltaUv);
    ReadDeltaRange(reader, *clocks, p, "overVoltageDeltaUv", kMaxDeltaUv, out.overVoltageDeltaUv);
    std::uint32_t baseVoltageUv = 0;
    reader.ReadInteger(*clocks, p, "baseVoltageUv", baseVoltageUv, false, kMaxVoltageUv);
    if (clocks->contains("baseVoltageUv")) {
        out.baseVoltageUv = baseVoltageUv;
    }
    reader.ReadInteger(*clocks, p, "overVoltagePercent", out.overVoltagePercent, false,
                       kMaxOverVoltagePercent);
    reader.ReadInteger(*clocks, p, "voltageLockUv", out.voltageLockUv, false, kMaxVoltageUv);
    ReadCurve(reader, *clocks, p, out.curve);
    if (!reader.Failed() &&
        out.curve.graphicsPoints.value_or(0) + out.curve.memoryPoints.value_or(0) >
            kMaxCurvePoints) {
        reader.Fail(FieldReader::Join(p, "curve"),
                    "at most " + std::to_string(kMaxCurvePoints) + " points in all");
    }
}

}  // namespace orvexa::vdriver
