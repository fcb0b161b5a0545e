/*
 * Provides the base register-file device and the factory that builds a device from its description
 * by model name. Read and Write work through the device's current register pointer. The first
 * register byte, if there is one, moves the pointer, and each data byte is then read or written
 * through the virtual ReadRegister or WriteRegister at the pointer, which then steps by one.
 * Subclasses therefore change behaviour only in those two hooks. MakeI2cDevice looks the model up
 * in a fixed table, and that model's Make checks the options and reports problems through the
 * error string.
 */
#include "vdriver/i2c_device.h"

#include <functional>
#include <map>

#include "vdriver/d8_controller.h"
#include "vdriver/device_options.h"
#include "vdriver/slot0_fan_controller.h"
#include "vdriver/slot1_fan_controller.h"
#include "vdriver/vid_controller.h"

namespace orvexa::vdriver {

I2cDevice::I2cDevice(const I2cDeviceDescription& description)
    : registers_(description.registers),
      port_(description.port),
      address_(description.address),
      model_(description.model),
      state_(description.state) {}

bool I2cDevice::Read(std::span<const std::uint8_t> registerBytes, std::span<std::uint8_t> data) {
    // Absent and refusing devices both fail the transfer without moving the pointer.
    if (state_ != DeviceState::Present) {
        return false;
    }
    // A transfer without a register byte continues where the previous one stopped: two bytes read
    // after a three-byte read from 0x10 start at 0x13.
    if (!registerBytes.empty()) {
        // Only the first register byte is used; any further ones are ignored.
        pointer_ = registerBytes.front();
    }
    for (std::uint8_t& byte : data) {
        // Each byte goes through the hook separately, so a computed register is evaluated once for
        // each byte read.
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
        // Each byte is written before the next one, so a later byte in the same transfer sees the
        // effects of the earlier ones, such as a D8Controller operation byte written after its
        // level.
        WriteRegister(pointer_++, byte);
    }
    return true;
}

namespace {

using DeviceFactory = std::function<std::unique_ptr<I2cDevice>(
    const I2cDeviceDescription&, const DeviceContext&, std::string& error)>;

// The plain register file: voltage, LED and panel devices and the small controllers whose probes
// only read or echo registers. It takes no options.
std::unique_ptr<I2cDevice> MakeRegisterFile(const I2cDeviceDescription& description,
                                            const DeviceContext& /*context*/, std::string& error) {
    // No option is asked for, so any option name that is given is reported as unknown.
    const DeviceOptions options(description.options);
    error = options.Problem();
    return error.empty() ? std::make_unique<I2cDevice>(description) : nullptr;
}

// Device models with behaviour of their own register here, by the name descriptions use.
const std::map<std::string, DeviceFactory>& DeviceFactories() {
    // Built once. The key is the description's model text, matched exactly.
    static const std::map<std::string, DeviceFactory> factories{
        {"registers", &MakeRegisterFile},
        {"slot0-fan-controller", &Slot0FanController::Make},
        {"slot1-fan-controller", &Slot1FanController::Make},
        {"slot2-vid-controller", &VidController::MakeSelected},
        {"slot7-vid-controller", &VidController::MakeLatched},
        {"d8-controller", &D8Controller::Make},
    };
    return factories;
}

}  // namespace

std::unique_ptr<I2cDevice> MakeI2cDevice(const I2cDeviceDescription& description,
                                         const DeviceContext& context, std::string& error) {
    const auto& factories = DeviceFactories();
    const auto found = factories.find(description.model);
    if (found == factories.end()) {
        // No factory runs, and error names the model; for a known model, its factory sets error
        // itself.
        error = "model: unknown device model \"" + description.model + "\"";
        return nullptr;
    }
    return found->second(description, context, error);
}

std::vector<std::string> KnownDeviceModels() {
    std::vector<std::string> names;
    // Names come out in the map's sorted order.
    for (const auto& [name, factory] : DeviceFactories()) {
        names.push_back(name);
    }
    return names;
}

}  // namespace orvexa::vdriver
