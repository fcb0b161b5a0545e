/*
 * Turns a JSON machine description into a MachineDescription. ParseMachine reads the top-level
 * fields, then each GPU through ReadGpu and its section readers, then the displays, all sharing
 * one FieldReader that records the first failure with its field path. Loops stop once the reader
 * has failed, and the machine is handed back only when nothing failed; otherwise the result
 * carries just the error text. LoadMachineFile reads the file under a size cap before parsing, and
 * ResolveMachinePath turns a bare name into a file under the program's machines folder.
 */
#include "vdriver/machine.h"

#include "vdriver/field_reader.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "gpu/driver_types.h"
#include "platform/regular_file.h"

namespace orvexa::vdriver {
namespace {

using nlohmann::json;

// Only spaces are dropped; any other separator fails. Example: "0a ff" becomes 0x0A, 0xFF,
// appended after what `out` already holds. Empty text succeeds and adds nothing.
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& out) {
    std::string digits;
    for (const char c : text) {
        if (c != ' ') {
            digits.push_back(c);
        }
    }
    // An odd digit count cannot form whole bytes, so it fails before anything is appended.
    if (digits.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::uint8_t byte = 0;
        const auto [end, error] =
            std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
        // from_chars may stop early on a non-hex character; requiring both digits consumed rejects
        // pairs like "0g". Bytes converted before a bad pair stay in `out`.
        if (error != std::errc{} || end != digits.data() + i + 2) {
            return false;
        }
        out.push_back(byte);
    }
    return true;
}

void ReadBios(FieldReader& reader, const json& gpu, const std::string& path, GpuDescription& out) {
    const json* bios = reader.Object(gpu, path, "bios");
    if (bios == nullptr) {
        return;
    }
    const std::string biosPath = FieldReader::Join(path, "bios");
    reader.ReadText(*bios, biosPath, "version", out.biosVersion);
    std::string text;
    reader.ReadText(*bios, biosPath, "imageText", text, false, 1 << 20);
    // Text bytes come first and hex bytes are appended after them, so a description can give both.
    out.biosImage.assign(text.begin(), text.end());
    std::string hex;
    reader.ReadText(*bios, biosPath, "imageHex", hex, false, 1 << 21);
    if (!ParseHexBytes(hex, out.biosImage)) {
        reader.Fail(FieldReader::Join(biosPath, "imageHex"), "expected pairs of hex digits");
    }
    // The image is padded to its declared size, as a ROM dump's start would be.
    std::uint32_t imageSize = 0;
    reader.ReadInteger(*bios, biosPath, "imageSize", imageSize, false, 1 << 20);
    // Padding only grows the image; an image already longer than imageSize is kept whole.
    if (out.biosImage.size() < imageSize) {
        out.biosImage.resize(imageSize, 0xFF);
    }
}

void ReadMemory(FieldReader& reader, const json& gpu, const std::string& path,
                GpuDescription& out) {
    const json* memory = reader.Object(gpu, path, "memory");
    if (memory == nullptr) {
        return;
    }
    const std::string memoryPath = FieldReader::Join(path, "memory");
    reader.ReadInteger(*memory, memoryPath, "dedicatedKb", out.dedicatedMemoryKb);
    // Seeding each total from the one before makes it the fallback when the next field is not
    // given: available follows dedicated, current-available follows available.
    out.availableMemoryKb = out.dedicatedMemoryKb;
    reader.ReadInteger(*memory, memoryPath, "availableKb", out.availableMemoryKb);
    out.currentAvailableMemoryKb = out.availableMemoryKb;
    reader.ReadInteger(*memory, memoryPath, "currentAvailableKb", out.currentAvailableMemoryKb);
    reader.ReadInteger(*memory, memoryPath, "sharedKb", out.sharedMemoryKb);
    reader.ReadInteger(*memory, memoryPath, "systemKb", out.systemMemoryKb);
    reader.ReadInteger(*memory, memoryPath, "ramType", out.ramType);
    reader.ReadInteger(*memory, memoryPath, "busWidth", out.busWidth);
    reader.ReadInteger(*memory, memoryPath, "location", out.busLocation);
}

// The driver's clock table has room for 10 levels of 32 domains each; a description asking for
// more could not be reported faithfully.
void ReadLevels(FieldReader& reader, const json& gpu, const std::string& path,
                GpuDescription& out) {
    const json* levels = reader.Array(gpu, path, "levels");
    if (levels == nullptr) {
        return;
    }
    // Checked before any level is read, so an oversized list adds no levels.
    if (levels->size() > kPerfClockLevels) {
        reader.Fail(FieldReader::Join(path, "levels"),
                    "at most " + std::to_string(kPerfClockLevels) + " levels");
        return;
    }
    // The loop ends at the first failure, so later levels are not read once one is bad.
    for (std::size_t i = 0; i < levels->size() && !reader.Failed(); ++i) {
        const std::string levelPath = FieldReader::Index(FieldReader::Join(path, "levels"), i);
        const json& entry = levels->at(i);
        if (!reader.ExpectObject(entry, levelPath)) {
            return;
        }
        PerformanceLevelDescription level;
        reader.ReadInteger(entry, levelPath, "level", level.level, true);
        reader.ReadInteger(entry, levelPath, "flags", level.flags);
        reader.ReadInteger(entry, levelPath, "mode", level.mode);
        const json* domains = reader.Array(entry, levelPath, "domains", true);
        // A domain list over the bound fails the level and ends the whole levels section.
        if (domains != nullptr && domains->size() > kPerfClockDomains) {
            reader.Fail(FieldReader::Join(levelPath, "domains"),
                        "at most " + std::to_string(kPerfClockDomains) + " domains");
            return;
        }
        for (std::size_t d = 0; domains != nullptr && d < domains->size(); ++d) {
            const std::string domainPath =
                FieldReader::Index(FieldReader::Join(levelPath, "domains"), d);
            if (!reader.ExpectObject(domains->at(d), domainPath)) {
                return;
            }
            ClockDomainDescription domain;
            reader.ReadInteger(domains->at(d), domainPath, "domain", domain.domain, true, 31);
            reader.ReadInteger(domains->at(d), domainPath, "currentKhz", domain.currentKhz, true);
            reader.ReadInteger(domains->at(d), domainPath, "minKhz", domain.minKhz);
            reader.ReadInteger(domains->at(d), domainPath, "maxKhz", domain.maxKhz);
            level.domains.push_back(domain);
        }
        // A level is kept even when one of its fields failed; the failure itself stops the machine
        // from loading.
        out.levels.push_back(std::move(level));
    }
}

void ReadThermal(FieldReader& reader, const json& gpu, const std::string& path,
                 ThermalDescription& out) {
    const json* thermal = reader.Object(gpu, path, "thermal");
    if (thermal == nullptr) {
        return;
    }
    const std::string p = FieldReader::Join(path, "thermal");
    reader.ReadDouble(*thermal, p, "ambientC", out.ambientC);
    reader.ReadDouble(*thermal, p, "idlePowerW", out.idlePowerW);
    reader.ReadDouble(*thermal, p, "maxPowerW", out.maxPowerW);
    reader.ReadDouble(*thermal, p, "kelvinPerWattAtFullFan", out.kelvinPerWattAtFullFan);
    reader.ReadDouble(*thermal, p, "kelvinPerWattAtNoFan", out.kelvinPerWattAtNoFan);
    reader.ReadDouble(*thermal, p, "timeConstantS", out.timeConstantS);
    reader.ReadInteger(*thermal, p, "maxFanRpm", out.maxFanRpm, false, 20000);
    reader.ReadInteger(*thermal, p, "minFanLevelPercent", out.minFanLevelPercent, false, 100);
    reader.ReadDouble(*thermal, p, "loadBasePercent", out.loadBasePercent);
    reader.ReadDouble(*thermal, p, "loadSwingPercent", out.loadSwingPercent);
    reader.ReadDouble(*thermal, p, "loadPeriodS", out.loadPeriodS);
    reader.ReadInteger(*thermal, p, "sensorTarget", out.sensorTarget);
    // Checked after reading because both values become divisors in LiveModel: the easing divides
    // by timeConstantS and the load phase by loadPeriodS.
    if (out.timeConstantS <= 0.0 || out.loadPeriodS <= 0.0) {
        reader.Fail(p, "timeConstantS and loadPeriodS must be above 0");
    }
}

void ReadRegisters(FieldReader& reader, const json& device, const std::string& path,
                   I2cDeviceDescription& out) {
    const json* registers = reader.Object(device, path, "registers");
    if (registers == nullptr) {
        return;
    }
    const std::string p = FieldReader::Join(path, "registers");
    for (const auto& [key, value] : registers->items()) {
        std::uint64_t reg = 0;
        std::uint64_t byte = 0;
        // Keys are register numbers as text; anything that does not parse or exceeds 0xff stops
        // the section at that key.
        if (!FieldReader::ParseUnsignedText(key, reg) || reg > 0xFF) {
            reader.Fail(FieldReader::Join(p, key), "register must be 0x00 to 0xff");
            return;
        }
        if (!FieldReader::ToUnsigned(value, byte) || byte > 0xFF) {
            reader.Fail(FieldReader::Join(p, key), "value must be a byte (0 to 255)");
            return;
        }
        out.registers[reg] = static_cast<std::uint8_t>(byte);
        // The bitset records which registers the description set, apart from their values, since 0
        // is a valid register value.
        out.describedRegisters.set(reg);
    }
}

void ReadOptions(FieldReader& reader, const json& device, const std::string& path,
                 I2cDeviceDescription& out) {
    const json* options = reader.Object(device, path, "options");
    if (options == nullptr) {
        return;
    }
    for (const auto& [name, value] : options->items()) {
        std::uint64_t fromText = 0;
        // Numbers are kept as double; text must parse as an unsigned number; booleans, arrays and
        // objects fail.
        if (value.is_number()) {
            out.options[name] = value.get<double>();
        } else if (value.is_string() &&
                   FieldReader::ParseUnsignedText(value.get<std::string>(), fromText)) {
            out.options[name] = static_cast<double>(fromText);
        } else {
            reader.Fail(FieldReader::Join(FieldReader::Join(path, "options"), name),
                        "expected a number (or a \"0x..\" text)");
            return;
        }
    }
}

void ReadDevices(FieldReader& reader, const json& gpu, const std::string& path,
                 GpuDescription& out) {
    const json* devices = reader.Array(gpu, path, "i2c");
    for (std::size_t i = 0; devices != nullptr && i < devices->size() && !reader.Failed(); ++i) {
        const std::string p = FieldReader::Index(FieldReader::Join(path, "i2c"), i);
        const json& entry = devices->at(i);
        if (!reader.ExpectObject(entry, p)) {
            return;
        }
        I2cDeviceDescription device;
        reader.ReadInteger(entry, p, "port", device.port, true);
        reader.ReadInteger(entry, p, "address", device.address, true);
        reader.ReadText(entry, p, "model", device.model);
        // Defaults to present when the field is absent.
        std::string state = "present";
        reader.ReadText(entry, p, "state", state);
        if (state == "present") {
            device.state = DeviceState::Present;
        } else if (state == "absent") {
            device.state = DeviceState::Absent;
        } else if (state == "nack") {
            device.state = DeviceState::Nack;
        } else {
            // An unknown state still lets this device be added, but the failure ends the loop
            // before the next device.
            reader.Fail(FieldReader::Join(p, "state"),
                        "expected \"present\", \"absent\" or \"nack\"");
        }
        ReadRegisters(reader, entry, p, device);
        ReadOptions(reader, entry, p, device);
        out.devices.push_back(device);
    }
}

// Without a "coolers" list the GPU has one default cooler; an empty list means none at all.
void ReadCoolers(FieldReader& reader, const json& gpu, const std::string& path,
                 GpuDescription& out) {
    const json* coolers = reader.Array(gpu, path, "coolers");
    if (coolers == nullptr) {
        return;
    }
    const std::string listPath = FieldReader::Join(path, "coolers");
    // The default list is cleared only when the key exists, so an empty array leaves no coolers.
    out.coolers.clear();
    if (coolers->size() > kMaxCoolers) {
        reader.Fail(listPath, "at most " + std::to_string(kMaxCoolers) + " coolers");
        return;
    }
    for (std::size_t i = 0; i < coolers->size() && !reader.Failed(); ++i) {
        const std::string p = FieldReader::Index(listPath, i);
        if (!reader.ExpectObject(coolers->at(i), p)) {
            return;
        }
        CoolerDescription cooler;
        reader.ReadInteger(coolers->at(i), p, "controlType", cooler.controlType);
        reader.ReadInteger(coolers->at(i), p, "minLevel", cooler.minLevelPercent, false, 100);
        reader.ReadInteger(coolers->at(i), p, "maxLevel", cooler.maxLevelPercent, false, 100);
        reader.ReadInteger(coolers->at(i), p, "defaultPolicy", cooler.defaultPolicy);
        // The device is still appended; the recorded failure keeps the machine from loading.
        if (cooler.minLevelPercent > cooler.maxLevelPercent) {
            reader.Fail(FieldReader::Join(p, "minLevel"), "above maxLevel");
        }
        out.coolers.push_back(cooler);
    }
}

void ReadPci(FieldReader& reader, const json& gpu, const std::string& path, GpuDescription& out) {
    const json* pci = reader.Object(gpu, path, "pci");
    if (pci == nullptr) {
        // Unlike the other sections, pci is required; its absence fails the GPU.
        reader.Fail(FieldReader::Join(path, "pci"), "missing");
        return;
    }
    const std::string p = FieldReader::Join(path, "pci");
    reader.ReadInteger(*pci, p, "deviceId", out.deviceId, true);
    reader.ReadInteger(*pci, p, "subsystemId", out.subsystemId);
    reader.ReadInteger(*pci, p, "revisionId", out.revisionId);
    // extDeviceId defaults to the upper 16 bits of deviceId when not given; deviceId must
    // therefore be read first.
    out.extDeviceId = out.deviceId >> 16;
    reader.ReadInteger(*pci, p, "extDeviceId", out.extDeviceId);
}

GpuDescription ReadGpu(FieldReader& reader, const json& gpu, const std::string& path) {
    GpuDescription out;
    if (!reader.ExpectObject(gpu, path)) {
        return out;
    }
    std::string enumeration = "primary";
    reader.ReadText(gpu, path, "enumeration", enumeration);
    // Only "primary" and "further" are accepted; the flag is still set from the text even after a
    // failure.
    if (enumeration != "primary" && enumeration != "further") {
        reader.Fail(FieldReader::Join(path, "enumeration"), "expected \"primary\" or \"further\"");
    }
    out.furtherEnumeration = enumeration == "further";
    ReadPci(reader, gpu, path, out);
    reader.ReadText(gpu, path, "fullName", out.fullName, true);
    // Later readers run even after a failure; ParseMachine discards the whole result if anything
    // failed.
    ReadBios(reader, gpu, path, out);
    ReadMemory(reader, gpu, path, out);
    reader.ReadInteger(gpu, path, "cores", out.coreCount);
    reader.ReadInteger(gpu, path, "clockTableFormat", out.clockTableFormat);
    ReadLevels(reader, gpu, path, out);
    ReadThermal(reader, gpu, path, out.thermal);
    reader.ReadBool(gpu, path, "tachometer", out.hasTachometer);
    ReadCoolers(reader, gpu, path, out);
    reader.ReadInteger(gpu, path, "fanCapabilityFlags", out.fanCapabilityFlags);
    ReadDevices(reader, gpu, path, out);
    ReadPowerDescription(reader, gpu, path, out.power);
    ReadClocksDescription(reader, gpu, path, out.clocks);
    ReadReadingsDescription(reader, gpu, path, out.readings);
    return out;
}

void ReadLatency(FieldReader& reader, const json& root, LatencyDescription& out) {
    const json* latency = reader.Object(root, "", "latency");
    if (latency == nullptr) {
        return;
    }
    reader.ReadInteger(*latency, "latency", "callMicroseconds", out.callMicroseconds);
    reader.ReadInteger(*latency, "latency", "i2cMicroseconds", out.i2cMicroseconds);
    const json* perCall = reader.Object(*latency, "latency", "perCall");
    if (perCall == nullptr) {
        return;
    }
    for (const auto& [key, value] : perCall->items()) {
        std::uint64_t id = 0;
        std::uint64_t micros = 0;
        const std::string field = "latency.perCall." + key;
        // Keys are interface ids as text and must fit 32 bits; the first bad entry ends the
        // section.
        if (!FieldReader::ParseUnsignedText(key, id) || id > 0xFFFFFFFFu) {
            reader.Fail(field, "expected an interface id such as \"0x2fde12c5\"");
            return;
        }
        // Per-call delays are limited to ten seconds; a later key naming the same id overwrites an
        // earlier one.
        if (!FieldReader::ToUnsigned(value, micros) || micros > 10'000'000) {
            reader.Fail(field, "expected microseconds from 0 to 10000000");
            return;
        }
        out.perCallMicroseconds[static_cast<std::uint32_t>(id)] =
            static_cast<std::uint32_t>(micros);
    }
}

void ReadDriverSettings(FieldReader& reader, const json& root, MachineDescription& out) {
    const json* settings = reader.Object(root, "", "driverSettings");
    if (settings == nullptr) {
        return;
    }
    for (const auto& [key, value] : settings->items()) {
        std::uint64_t id = 0;
        std::uint64_t setting = 0;
        const std::string field = "driverSettings." + key;
        // Keys and values must both fit 32 bits; the first bad entry stops reading the rest.
        if (!FieldReader::ParseUnsignedText(key, id) || id > 0xFFFFFFFFu) {
            reader.Fail(field, "expected a setting id such as \"0x10834fee\"");
            return;
        }
        if (!FieldReader::ToUnsigned(value, setting) || setting > 0xFFFFFFFFu) {
            reader.Fail(field, "expected an integer from 0 to 4294967295");
            return;
        }
        out.driverSettings[static_cast<std::uint32_t>(id)] = static_cast<std::uint32_t>(setting);
    }
}

void ReadDisplays(FieldReader& reader, const json& root, MachineDescription& out) {
    const json* displays = reader.Array(root, "", "displays");
    // This loop does not stop on failure, so every display is still read and checked.
    for (std::size_t i = 0; displays != nullptr && i < displays->size(); ++i) {
        const std::string p = FieldReader::Index("displays", i);
        if (!reader.ExpectObject(displays->at(i), p)) {
            return;
        }
        DisplayDescription display;
        reader.ReadText(displays->at(i), p, "name", display.name, true, 255);
        reader.ReadInteger(displays->at(i), p, "gpu", display.gpu, true);
        // The index is checked against GPUs already read, which is why ParseMachine reads displays
        // after the GPU list. The check is skipped once anything has failed, since the list may
        // then be partial.
        if (!reader.Failed() && display.gpu >= out.gpus.size()) {
            reader.Fail(FieldReader::Join(p, "gpu"), "no such GPU in this description");
        }
        out.displays.push_back(display);
    }
}

const char* FileReadProblem(platform::FileReadError error) {
    switch (error) {
        case platform::FileReadError::NotRegular:
            return "not a regular file";
        case platform::FileReadError::TooLarge:
            return "larger than a machine description can be";
        // Missing, unreadable and the no-error case share the generic text below.
        case platform::FileReadError::None:
        case platform::FileReadError::Missing:
        case platform::FileReadError::Unreadable:
            break;
    }
    return "cannot be read";
}

}  // namespace

LoadedMachine ParseMachine(const std::string& jsonText, const std::string& fileName) {
    LoadedMachine result;
    // Parsing without exceptions yields a discarded value on bad JSON, checked below instead of
    // caught.
    const json root = json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
    FieldReader reader(fileName);
    if (root.is_discarded()) {
        result.error = fileName + ": (document): not valid JSON";
        return result;
    }
    // The root must be an object; an array or scalar fails here with the reader's error text.
    if (!reader.ExpectObject(root, "(document)")) {
        result.error = reader.Error();
        return result;
    }
    MachineDescription machine;
    reader.ReadText(root, "", "name", machine.name);
    reader.ReadText(root, "", "interfaceVersion", machine.interfaceVersion);
    reader.ReadInteger(root, "", "driverVersion", machine.driverVersion);
    reader.ReadText(root, "", "driverBranch", machine.driverBranch);
    ReadLatency(reader, root, machine.latency);
    ReadDriverSettings(reader, root, machine);
    // The gpus array is required; each GPU gets a path such as gpus[0] for its error messages.
    const json* gpus = reader.Array(root, "", "gpus", true);
    for (std::size_t i = 0; gpus != nullptr && i < gpus->size() && !reader.Failed(); ++i) {
        machine.gpus.push_back(ReadGpu(reader, gpus->at(i), FieldReader::Index("gpus", i)));
    }
    ReadDisplays(reader, root, machine);
    // One failure anywhere discards the whole machine, so no partly read description is handed
    // back.
    if (reader.Failed()) {
        result.error = reader.Error();
        return result;
    }
    result.machine = std::move(machine);
    return result;
}

LoadedMachine LoadMachineFile(const std::string& path) {
    // The shipped descriptions are tens of kilobytes; 4 MiB allows any hand-written machine while
    // a wrong path (a device, an endless stream) costs no more memory than that.
    constexpr std::size_t kMaxDescriptionBytes = std::size_t{4} * 1024 * 1024;
    // The cap bounds memory when the path names something other than a small file.
    const platform::RegularFileContent file = platform::ReadRegularFile(path, kMaxDescriptionBytes);
    if (file.error != platform::FileReadError::None) {
        LoadedMachine result;
        result.error = path + ": (file): " + FileReadProblem(file.error);
        return result;
    }
    return ParseMachine(
        std::string(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()), path);
}

std::string ResolveMachinePath(const std::string& nameOrPath, const std::string& programFolder) {
    // A slash or a ".json" ending longer than the suffix alone marks a path. Example: "rig"
    // becomes programFolder + "/machines/rig.json", "a.json" is used as given, and ".json" alone
    // counts as a name, giving "machines/.json.json".
    const bool isPath = nameOrPath.find('/') != std::string::npos ||
                        (nameOrPath.size() > 5 && nameOrPath.ends_with(".json"));
    if (isPath) {
        return nameOrPath;
    }
    return programFolder + "/machines/" + nameOrPath + ".json";
}

}  // namespace orvexa::vdriver
