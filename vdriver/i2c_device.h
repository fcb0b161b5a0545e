// On-card I2C devices of the virtual machine: a register file with a place for each model's own
// behaviour. Transfers address a register with one byte and then read or write bytes from it on,
// the register pointer moving by one per byte, as these small controllers do.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vdriver/machine.h"

namespace orvexa::vdriver {

class LiveModel;

// What a device model reaches of the card it sits on: the GPU's live model (temperature, fan).
// The GPU owns both the model and its devices, so the reference lives as long as the device.
struct DeviceContext {
    LiveModel& model;
};

class I2cDevice {
  public:
    explicit I2cDevice(const I2cDeviceDescription& description);
    virtual ~I2cDevice() = default;
    I2cDevice(const I2cDevice&) = delete;
    I2cDevice& operator=(const I2cDevice&) = delete;

    [[nodiscard]] std::uint8_t Port() const { return port_; }
    [[nodiscard]] std::uint8_t Address() const { return address_; }
    [[nodiscard]] const std::string& Model() const { return model_; }
    [[nodiscard]] DeviceState State() const { return state_; }
    void SetState(DeviceState state) { state_ = state; }

    // Whole transfers; false when the device does not acknowledge.
    bool Read(std::span<const std::uint8_t> registerBytes, std::span<std::uint8_t> data);
    bool Write(std::span<const std::uint8_t> registerBytes, std::span<const std::uint8_t> data);

    // Direct register access for tests and for the models' own state.
    [[nodiscard]] std::uint8_t Peek(std::uint8_t reg) const { return registers_[reg]; }
    void Poke(std::uint8_t reg, std::uint8_t value) { registers_[reg] = value; }

    // Called as virtual time passes, for models that change on their own.
    virtual void Advance(double /*seconds*/) {}

  protected:
    // A model overrides these to give registers meaning; the default is plain memory.
    virtual std::uint8_t ReadRegister(std::uint8_t reg) { return registers_[reg]; }
    virtual void WriteRegister(std::uint8_t reg, std::uint8_t value) { registers_[reg] = value; }

    std::array<std::uint8_t, 256> registers_{};

  private:
    std::uint8_t port_;
    std::uint8_t address_;
    std::string model_;
    DeviceState state_;
    std::uint8_t pointer_ = 0;  // register of the next byte when a transfer names none
};

// Builds the model a description names; nullptr for an unknown model or bad options, with the
// reason in `error` as "<field>: <problem>" relative to the device ("model: ...", "options.x:
// ...").
std::unique_ptr<I2cDevice> MakeI2cDevice(const I2cDeviceDescription& description,
                                         const DeviceContext& context, std::string& error);

// The model names MakeI2cDevice knows.
std::vector<std::string> KnownDeviceModels();

}  // namespace orvexa::vdriver
