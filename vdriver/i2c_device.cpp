#include "vdriver/i2c_device.h"

#include <functional>
#include <map>

namespace orvexa::vdriver {

I2cDevice::I2cDevice(const I2cDeviceDescription& description)
    : registers_(description.registers),
      port_(description.port),
      address_(description.address),
      model_(description.model),
      state_(description.state) {}

bool I2cDevice::Read(std::span<const std::uint8_t> registerBytes, std::span<std::uint8_t> data) {
    if (state_ != DeviceState::Present) {
        return false;
    }
    if (!registerBytes.empty()) {
        pointer_ = registerBytes.front();
    }
    for (std::uint8_t& byte : data) {
        byte = ReadRegister(pointer_++);
    }
    return true;
}

bool I2cDevice::Write(std::span<const std::uint8_t> registerBytes,
                      std::span<const std::uint8_t> data) {
    if (state_ != DeviceState::Present) {
        return false;
    }
    if (!registerBytes.empty()) {
        pointer_ = registerBytes.front();
    }
    for (const std::uint8_t byte : data) {
        WriteRegister(pointer_++, byte);
    }
    return true;
}

namespace {

using DeviceFactory = std::function<std::unique_ptr<I2cDevice>(const I2cDeviceDescription&)>;

// Later device models (fan, voltage, LED, panel and on-board controllers) register here.
const std::map<std::string, DeviceFactory>& DeviceFactories() {
    static const std::map<std::string, DeviceFactory> factories{
        {"registers", [](const I2cDeviceDescription& d) { return std::make_unique<I2cDevice>(d); }},
    };
    return factories;
}

}  // namespace

std::unique_ptr<I2cDevice> MakeI2cDevice(const I2cDeviceDescription& description,
                                         std::string& error) {
    const auto& factories = DeviceFactories();
    const auto found = factories.find(description.model);
    if (found == factories.end()) {
        error = "unknown device model \"" + description.model + "\"";
        return nullptr;
    }
    return found->second(description);
}

std::vector<std::string> KnownDeviceModels() {
    std::vector<std::string> names;
    for (const auto& [name, factory] : DeviceFactories()) {
        names.push_back(name);
    }
    return names;
}

}  // namespace orvexa::vdriver
