/*
 * Reads a GPU description's power part and thermal policies from JSON into a PowerDescription,
 * scaling percents and degrees to the driver's integer units. ReadPowerDescription reads the
 * optional "power" object (supported flag, rated power, power policies) and then the GPU-level
 * "thermalPolicies" list. All readers share one FieldReader, whose first failure ends the list
 * loops and carries the failing field's path. Fields the JSON leaves out keep the struct defaults,
 * and those defaults also take part in the order checks.
 */
#include "vdriver/power_description.h"

#include <cmath>
#include <set>

#include "gpu/driver_types.h"

namespace orvexa::vdriver {
namespace {

constexpr int kMaxPercent = 1000;  // ten times the rated power: beyond any real board
constexpr int kMaxLimitC = 127;    // the thermal sensors' own range
constexpr int kMaxRatedPowerW = 5000;
// Worked values: 120 percent is stored as 120000, and 83 °C as 83 × 256 = 21248.
constexpr double kPercentUnit = 1000.0;  // the driver counts thousandths of a percent
constexpr double kCelsiusUnit = 256.0;   // and 1/256 °C

// A JSON number from `min` to `max`, scaled to the driver's unit; absent leaves `out` alone.
template <typename T>
void ReadScaled(FieldReader& reader, const json& object, const std::string& path, const char* key,
                int min, int max, double unit, T& out) {
    if (!object.contains(key)) {
        return;
    }
    const json& value = object.at(key);
    // A non-number becomes NaN, and every comparison with NaN is false, so the range test below
    // rejects it with the same message as an out-of-range number.
    const double number = value.is_number() ? value.get<double>() : NAN;
    if (!(number >= min && number <= max)) {
        reader.Fail(FieldReader::Join(path, key),
                    "expected a number from " + std::to_string(min) + " to " + std::to_string(max));
        return;
    }
    // lround rounds to the nearest unit, so 12.3456 percent gives 12345.6, stored as 12346
    // thousandths.
    out = static_cast<T>(std::lround(number * unit));
}

template <typename T>
void CheckOrder(FieldReader& reader, const std::string& path, T min, T def, T max) {
    // Equal limits pass. The check also sees the defaults of fields the entry omitted, so a power
    // policy giving only maxPercent 40 fails, because the default minimum of 50 % lies above it.
    if (min > def || def > max) {
        reader.Fail(path, "the limits must rise from minimum to default to maximum");
    }
}

void ReadPowerPolicy(FieldReader& reader, const json& entry, const std::string& path,
                     PowerPolicyDescription& out) {
    reader.ReadInteger(entry, path, "id", out.id);
    ReadScaled(reader, entry, path, "minPercent", 0, kMaxPercent, kPercentUnit,
               out.minPercentX1000);
    ReadScaled(reader, entry, path, "defaultPercent", 0, kMaxPercent, kPercentUnit,
               out.defaultPercentX1000);
    ReadScaled(reader, entry, path, "maxPercent", 0, kMaxPercent, kPercentUnit,
               out.maxPercentX1000);
    // Runs after all three reads, so the order is checked on the final mix of given and default
    // limits.
    CheckOrder(reader, path, out.minPercentX1000, out.defaultPercentX1000, out.maxPercentX1000);
}

void ReadThermalPolicy(FieldReader& reader, const json& entry, const std::string& path,
                       ThermalPolicyDescription& out) {
    reader.ReadInteger(entry, path, "id", out.id);
    ReadScaled(reader, entry, path, "minC", 0, kMaxLimitC, kCelsiusUnit, out.minLimit);
    ReadScaled(reader, entry, path, "defaultC", 0, kMaxLimitC, kCelsiusUnit, out.defaultLimit);
    ReadScaled(reader, entry, path, "maxC", 0, kMaxLimitC, kCelsiusUnit, out.maxLimit);
    reader.ReadBool(entry, path, "acousticPreferenceAvailable", out.acousticPreferenceAvailable);
    CheckOrder(reader, path, out.minLimit, out.defaultLimit, out.maxLimit);
}

// A list of at most `capacity` policies with distinct ids; present, it replaces the defaults.
template <typename Policy, typename ReadOne>
void ReadPolicies(FieldReader& reader, const json& object, const std::string& path, const char* key,
                  std::size_t capacity, std::vector<Policy>& out, ReadOne&& readOne) {
    // A null result leaves out untouched, so the default policies stay.
    const json* list = reader.Array(object, path, key);
    if (list == nullptr) {
        return;
    }
    const std::string listPath = FieldReader::Join(path, key);
    // The size is checked before out is cleared, so an over-long list fails and leaves the
    // defaults in place.
    if (list->size() > capacity) {
        reader.Fail(listPath, "at most " + std::to_string(capacity) + " policies");
        return;
    }
    // From here the JSON list replaces the defaults; an empty list leaves no policies at all.
    out.clear();
    std::set<std::uint32_t> ids;
    // Stops at the first failure the reader records, whether it came from this list or from an
    // earlier field.
    for (std::size_t i = 0; i < list->size() && !reader.Failed(); ++i) {
        const std::string p = FieldReader::Index(listPath, i);
        if (!reader.ExpectObject(list->at(i), p)) {
            return;
        }
        // Each policy starts from its struct defaults, so an entry's omitted fields take those
        // values. This includes the id: two power entries that both omit it collide on id 0.
        Policy policy;
        readOne(reader, list->at(i), p, policy);
        // A duplicate id fails the reader, but the policy is still appended; the loop then ends on
        // the failure check.
        if (!ids.insert(policy.id).second) {
            reader.Fail(FieldReader::Join(p, "id"), "another policy has this id");
        }
        out.push_back(policy);
    }
}

void ReadPowerPart(FieldReader& reader, const json& gpu, const std::string& path,
                   PowerDescription& out) {
    const json* power = reader.Object(gpu, path, "power");
    if (power == nullptr) {
        return;
    }
    const std::string p = FieldReader::Join(path, "power");
    reader.ReadBool(*power, p, "supported", out.powerSupported);
    // ReadScaled writes a plain double, so the value passes through a local. The optional is set
    // only when the key is present. With unit 1.0 the watts are rounded to whole numbers, so 250.6
    // becomes 251.
    double ratedPowerW = 0;
    ReadScaled(reader, *power, p, "ratedPowerW", 1, kMaxRatedPowerW, 1.0, ratedPowerW);
    if (power->contains("ratedPowerW")) {
        out.ratedPowerW = ratedPowerW;
    }
    ReadPolicies(reader, *power, p, "policies", kMaxPowerPolicies, out.powerPolicies,
                 ReadPowerPolicy);
}

}  // namespace

// The power object is read first; the thermal policies are read from the GPU object itself, as a
// sibling of "power" rather than from inside it.
void ReadPowerDescription(FieldReader& reader, const json& gpu, const std::string& path,
                          PowerDescription& out) {
    ReadPowerPart(reader, gpu, path, out);
    ReadPolicies(reader, gpu, path, "thermalPolicies", kMaxThermalPolicies, out.thermalPolicies,
                 ReadThermalPolicy);
}

}  // namespace orvexa::vdriver
