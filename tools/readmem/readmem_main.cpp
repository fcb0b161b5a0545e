// orvexa-readmem [OUTPUT]: writes the start of the first GPU's video BIOS image to OUTPUT, by
// default "PMOut" in the current folder. On the virtual machine the image comes from the machine
// description; on hardware from the card's ROM in sysfs.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "vdriver/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kImageBytes = std::size_t{64} * 1024;
constexpr const char* kOutputFile = "PMOut";

bool IsVirtualDriver() {
    const char* driver = std::getenv("ORVEXA_DRIVER");
    return driver != nullptr && std::string(driver) == "virtual";
}

bool ReadVirtualImage(std::vector<std::uint8_t>& image) {
    const char* chosen = std::getenv("ORVEXA_MACHINE");
    const std::string machine = chosen != nullptr && *chosen != '\0' ? chosen : "demo";
    const auto loaded = orvexa::vdriver::LoadMachineFile(
        orvexa::vdriver::ResolveMachinePath(machine, orvexa::platform::ProgramFolder()));
    if (!loaded.machine || loaded.machine->gpus.empty()) {
        std::cerr << "orvexa-readmem: " << (loaded.machine ? "no GPU" : loaded.error) << '\n';
        return false;
    }
    image = loaded.machine->gpus.front().biosImage;
    return true;
}

std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::string text;
    file >> text;
    return text;
}

// The first display controller (class 0x03) of NVIDIA's (vendor 0x10de).
fs::path FirstNvidiaRom() {
    std::error_code error;
    for (const auto& device : fs::directory_iterator("/sys/bus/pci/devices", error)) {
        if (ReadText(device.path() / "vendor") == "0x10de" &&
            ReadText(device.path() / "class").rfind("0x03", 0) == 0) {
            return device.path() / "rom";
        }
    }
    return {};
}

bool ReadHardwareImage(std::vector<std::uint8_t>& image) {
    const fs::path rom = FirstNvidiaRom();
    if (rom.empty()) {
        std::cerr << "orvexa-readmem: no NVIDIA display controller found\n";
        return false;
    }
    // The ROM reads only while enabled; it is disabled again afterwards.
    std::ofstream(rom) << "1";
    std::ifstream file(rom, std::ios::binary);
    image.resize(kImageBytes);
    file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    image.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    std::ofstream(rom) << "0";
    if (image.empty()) {
        std::cerr << "orvexa-readmem: " << rom.string() << " could not be read\n";
        return false;
    }
    return true;
}

// Written beside and renamed, so a reader never sees half an image.
bool WriteOutput(const std::vector<std::uint8_t>& image, const fs::path& output) {
    const fs::path partial = output.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        if (!out.flush()) {
            return false;
        }
    }
    std::error_code error;
    fs::rename(partial, output, error);
    if (error) {
        fs::remove(partial, error);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && *argv[1] == '\0')) {
        std::cerr << "usage: orvexa-readmem [OUTPUT]\n";
        return 2;
    }
    const fs::path output = argc == 2 ? fs::path(argv[1]) : fs::path(kOutputFile);
    std::vector<std::uint8_t> image;
    const bool read = IsVirtualDriver() ? ReadVirtualImage(image) : ReadHardwareImage(image);
    if (!read || !WriteOutput(image, output)) {
        return 1;
    }
    return 0;
}
