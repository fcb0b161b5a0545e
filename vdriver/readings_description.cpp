/*
 * Reads a GPU's optional "readings" object into a ReadingsDescription. It covers the core voltage
 * range from the nested "coreVoltageUv" object, the rail and domain counts and the fixed voltage
 * (each with its upper bound), and the four sensor flags. Absent fields keep their defaults. A bad
 * field fails the shared FieldReader with its path.
 */
#include "vdriver/readings_description.h"

namespace orvexa::vdriver {
namespace {

void ReadCoreVoltage(FieldReader& reader, const json& readings, const std::string& path,
                     ReadingsDescription& out) {
    const json* core = reader.Object(readings, path, "coreVoltageUv");
    if (core == nullptr) {
        return;
    }
    const std::string p = FieldReader::Join(path, "coreVoltageUv");
    reader.ReadInteger(*core, p, "idle", out.coreIdleUv, false, kMaxDescribedMicrovolts);
    reader.ReadInteger(*core, p, "loaded", out.coreLoadedUv, false, kMaxDescribedMicrovolts);
    // Runs only when nothing has failed so far, so one bad value is reported once. An absent field
    // is stood in for by its default: idle 1,100,000 given alone exceeds the default loaded value
    // of 1,062,500 and fails.
    if (!reader.Failed() && out.coreIdleUv > out.coreLoadedUv) {
        reader.Fail(FieldReader::Join(p, "idle"), "above loaded");
    }
}

}  // namespace

void ReadReadingsDescription(FieldReader& reader, const json& gpu, const std::string& path,
                             ReadingsDescription& out) {
    const json* readings = reader.Object(gpu, path, "readings");
    // Without a readings object every field keeps its default.
    if (readings == nullptr) {
        return;
    }
    const std::string p = FieldReader::Join(path, "readings");
    ReadCoreVoltage(reader, *readings, p, out);
    reader.ReadInteger(*readings, p, "voltageRails", out.voltageRails, false, kMaxVoltageRails);
    reader.ReadInteger(*readings, p, "voltageDomains", out.voltageDomains, false,
                       kMaxVoltageDomains);
    reader.ReadInteger(*readings, p, "otherVoltageUv", out.otherVoltageUv, false,
                       kMaxDescribedMicrovolts);
    reader.ReadBool(*readings, p, "clockFrequencies", out.clockFrequencies);
    reader.ReadBool(*readings, p, "utilisation", out.utilisation);
    reader.ReadBool(*readings, p, "performanceState", out.performanceState);
    reader.ReadBool(*readings, p, "fanCoolers", out.fanCoolers);
}

}  // namespace orvexa::vdriver
