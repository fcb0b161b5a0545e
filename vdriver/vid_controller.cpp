/*
 * Emulates both VID controller variants over one register array. The selected-register variant
 * stores every write, and the GPU runs on the VID register picked by the select bits. The latched
 * variant always runs on the first VID register, refuses direct writes to it and changes it only
 * through the key-and-take sequence in WriteLatch. CodeInUse and MillivoltsInUse read whichever
 * register is in force at the moment.
 */
#include "vdriver/vid_controller.h"

#include "vdriver/device_options.h"

namespace orvexa::vdriver {
namespace {

constexpr std::uint8_t kSelectedIdentity = 0x0A;
constexpr std::uint8_t kLatchedIdentity = 0x0C;
constexpr double kBaseMillivolts = 450.0;
constexpr double kStepMillivolts = 12.5;

}  // namespace

std::unique_ptr<I2cDevice> VidController::Make(const I2cDeviceDescription& description,
                                               Variant variant, std::string& error) {
    const DeviceOptions options(description.options);
    error = options.Problem();
    // Make reads no option, so any problem DeviceOptions reports for the description's options
    // makes creation fail with nullptr.
    return error.empty() ? std::make_unique<VidController>(description, variant) : nullptr;
}

std::unique_ptr<I2cDevice> VidController::MakeSelected(const I2cDeviceDescription& description,
                                                       const DeviceContext& /*context*/,
                                                       std::string& error) {
    return Make(description, Variant::SelectedRegister, error);
}

std::unique_ptr<I2cDevice> VidController::MakeLatched(const I2cDeviceDescription& description,
                                                      const DeviceContext& /*context*/,
                                                      std::string& error) {
    return Make(description, Variant::Latched, error);
}

VidController::VidController(const I2cDeviceDescription& description, Variant variant)
    : I2cDevice(description), variant_(variant) {
    const auto identity = static_cast<std::uint8_t>(Register::Identity);
    // The default identity byte is filled in only when the description did not set that register
    // itself.
    if (!description.describedRegisters.test(identity)) {
        registers_[identity] =
            variant == Variant::SelectedRegister ? kSelectedIdentity : kLatchedIdentity;
    }
}

std::uint8_t VidController::RegisterInUse() const {
    const auto first = static_cast<std::uint8_t>(Register::Vid0);
    if (variant_ == Variant::Latched) {
        return first;
    }
    const std::uint8_t select = registers_[static_cast<std::uint8_t>(Register::VidSelect)];
    // For example, a select byte of 0x20 gives (0x20 >> 4) & 3 = 2, so the GPU runs on register
    // 0x17.
    return static_cast<std::uint8_t>(first + ((select >> 4) & 0x3));
}

std::uint8_t VidController::CodeInUse() const {
    return registers_[RegisterInUse()] & kCodeMask;
}

double VidController::MillivoltsInUse() const {
    // For example, a register holding 0xC0 gives code 0x40 = 64 once bit 7 is masked off, so 450 +
    // 12.5 × 64 = 1250 millivolts.
    return kBaseMillivolts + kStepMillivolts * CodeInUse();
}

std::uint8_t VidController::ReadRegister(std::uint8_t reg) {
    return registers_[reg];
}

void VidController::WriteRegister(std::uint8_t reg, std::uint8_t value) {
    if (variant_ == Variant::Latched) {
        WriteLatch(reg, value);
        return;
    }
    registers_[reg] = value;
}

// The key opens the latch for one take; bit 3 reads back clear once the code is taken, and
// without the key it takes nothing.
void VidController::WriteLatch(std::uint8_t reg, std::uint8_t value) {
    if (reg == static_cast<std::uint8_t>(Register::LatchKey)) {
        // Any byte other than the key closes the latch again, and the byte is stored either way.
        latchOpen_ = value == kKey;
        registers_[reg] = value;
        return;
    }
    if (reg == static_cast<std::uint8_t>(Register::LatchControl)) {
        if ((value & kTakeCodeBit) != 0 && latchOpen_) {
            registers_[RegisterInUse()] =
                registers_[static_cast<std::uint8_t>(Register::StagedCode)];
            latchOpen_ = false;
        }
        // Bit 3 is cleared in the stored byte whether or not a code was taken, so it always reads
        // back clear.
        registers_[reg] = static_cast<std::uint8_t>(value & ~kTakeCodeBit);
        return;
    }
    // For the latched variant the register in use is always 0x15, so direct writes to 0x15 are
    // silently dropped.
    if (reg != RegisterInUse()) {  // the code in use changes only through the latch
        registers_[reg] = value;
    }
}

}  // namespace orvexa::vdriver
