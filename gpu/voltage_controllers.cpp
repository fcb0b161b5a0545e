/*
 * Drives the on-card voltage controllers through register writes on the GPU table, clamping each
 * value to its slot's range in kOnCardControls before it goes out. Slots 2 and 7 take VID codes,
 * and slots 3, 6, 12 and 13 take a single step or value register. The device in slot 14 holds
 * 16-bit words in pages, and each of its sequences selects its page first. Multi-step writes
 * either stop at the first failed transfer or, in WriteLevel and Restore, go on and report the
 * first failure.
 */
#include "gpu/voltage_controllers.h"

#include <algorithm>

#include "gpu/vid_registers.h"
#include "gpu/vid_table.h"

namespace orvexa {
namespace {

constexpr std::size_t kSlot3 = 3;
constexpr std::size_t kSlot6 = 6;
constexpr std::size_t kSlot12 = 12;
constexpr std::size_t kSlot13 = 13;

template <typename Register>
constexpr std::uint8_t Byte(Register reg) {
    return static_cast<std::uint8_t>(reg);
}

CodeRange CodesOf(std::size_t slot) {
    // Dereferences without a check, so callers pass only slots listed in kOnCardControls.
    return OnCardControlOf(slot)->codes;
}

}  // namespace

std::optional<OnCardControl> OnCardControlOf(std::size_t slot) {
    // A linear search over the eight entries; the first entry with the slot wins.
    const auto found = std::find_if(kOnCardControls.begin(), kOnCardControls.end(),
                                    [slot](const OnCardControl& c) { return c.slot == slot; });
    return found == kOnCardControls.end() ? std::nullopt : std::optional(*found);
}

std::optional<std::size_t> MemoryVoltageSlot(const GpuTable& table, GpuIndex gpu) {
    // Slot 6 is preferred when both slots are present.
    if (table.SlotPresent(gpu, kSlot6)) {
        return kSlot6;
    }
    if (table.SlotPresent(gpu, kSlot12)) {
        return kSlot12;
    }
    return std::nullopt;
}

// --- slot 2 ------------------------------------------------------------------------------------

DriverStatus VidController::WriteLevelVoltage(int level, double millivolts) {
    const std::optional<int> code = MillivoltsToVid(millivolts);
    // Both checks run before SetUpVidRegister, so a bad level or voltage reads nothing from the
    // device. Example: 1000 mV is (1000 − 450) ÷ 12.5 = code 44; 2000 mV is code 124, which the
    // clamp brings down to 76.
    if ((level != 1 && level != 2) || !code) {
        return status::kInvalidArgument;
    }
    SetUpVidRegister(table_, gpu_, level);
    const std::optional<std::uint8_t> reg =
        VidRegisterOf(table_.Record(gpu_).i2cSlots[kSlot], level);
    if (!reg) {
        return status::kError;
    }
    const auto clamped = static_cast<std::uint8_t>(CodesOf(kSlot).Clamp(*code));
    return table_.WriteRegister(gpu_, kSlot, *reg, clamped & kVidCodeMask);
}

// --- slot 7 ------------------------------------------------------------------------------------

DriverStatus LatchedVidController::WriteCode(int code) {
    const auto clamped = static_cast<std::uint8_t>(CodesOf(kSlot).Clamp(code));
    // Each later step runs only if the one before it succeeded, so the latch is never opened for a
    // code that failed to stage.
    DriverStatus result = table_.WriteRegister(gpu_, kSlot, Byte(Register::StagedCode), clamped);
    if (result == status::kOk) {
        result = table_.WriteRegister(gpu_, kSlot, Byte(Register::LatchKey), kKey);
    }
    std::uint8_t control = 0;
    if (result == status::kOk) {
        // The register is read first so that the OR keeps its other bits.
        result = table_.ReadRegister(gpu_, kSlot, Byte(Register::LatchControl), control);
    }
    if (result == status::kOk) {
        result = table_.WriteRegister(gpu_, kSlot, Byte(Register::LatchControl),
                                      static_cast<std::uint8_t>(control | kTakeCodeBit));
    }
    return result;
}

// --- 0x60 and 0x10 ---------------------------------------------------------------------------

DriverStatus ControllerAt60::WriteStep(int step) {
    // The slot is checked before CodesOf, whose dereference needs a listed slot.
    if (slot_ != kSlot3 && slot_ != kSlot6) {
        return status::kInvalidArgument;
    }
    const auto clamped = static_cast<std::uint8_t>(CodesOf(slot_).Clamp(step));
    return table_.WriteRegister(gpu_, slot_, Byte(Register::VoltageStep), clamped);
}

DriverStatus ControllerAt10::WriteMemoryVoltage(int step) {
    const auto clamped = static_cast<std::uint8_t>(CodesOf(kSlot12).Clamp(step));
    return table_.WriteRegister(gpu_, kSlot12, Byte(Register::MemoryVoltage), clamped);
}

DriverStatus ControllerAt10::WriteAuxiliary(int value, AuxiliaryRange range) {
    const OnCardControl control = *OnCardControlOf(kSlot13);
    const CodeRange codes =
        range == AuxiliaryRange::Alternative ? *control.alternativeCodes : control.codes;
    const auto clamped = static_cast<std::uint8_t>(codes.Clamp(value));
    return table_.WriteRegister(gpu_, kSlot13, Byte(Register::Auxiliary), clamped);
}

// --- 0xD8 --------------------------------------------------------------------------------------

namespace {

constexpr std::uint16_t kReadingMask = 0x0FFF;
constexpr std::uint16_t kProtectionOn = 0xA000;
constexpr std::uint16_t kProtectionLatch = 0x2000;
constexpr std::uint16_t kLimitBits = 0x30;
constexpr std::uint16_t kResponseBits = 0xFF80;
constexpr std::uint8_t kApplyLevel = 2;
constexpr std::uint8_t kDefaultLevel = 3;
constexpr std::uint8_t kDefaultOnOffConfig = 0;

}  // namespace

DriverStatus ControllerAtD8::SelectPage(Page page) {
    return WriteByte(Register::Page, Byte(page));
}

DriverStatus ControllerAtD8::WriteByte(Register reg, std::uint8_t value) {
    return table_.WriteRegister(gpu_, kSlot, Byte(reg), value);
}

DriverStatus ControllerAtD8::ReadWord(Register reg, std::uint16_t& value) {
    const std::uint8_t regBytes[] = {Byte(reg)};
    std::array<std::uint8_t, 2> bytes{};
    const DriverStatus result = table_.I2cRead(gpu_, I2cTarget::Slot(kSlot), regBytes, bytes);
    if (result == status::kOk) {
        // Low byte first: the bytes 0xF4 then 0x01 give 0x01F4.
        value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    return result;
}

DriverStatus ControllerAtD8::WriteWord(Register reg, std::uint16_t value) {
    const std::uint8_t regBytes[] = {Byte(reg)};
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value & 0xFF),
                                  static_cast<std::uint8_t>(value >> 8)};
    return table_.I2cWrite(gpu_, I2cTarget::Slot(kSlot), regBytes, bytes);
}

DriverStatus ControllerAtD8::ChangeBits(Page page, Register reg, std::uint16_t set,
                                        std::uint16_t clear) {
    DriverStatus result = SelectPage(page);
    std::uint16_t word = 0;
    if (result == status::kOk) {
        result = ReadWord(reg, word);
    }
    if (result == status::kOk) {
        // The clear is applied after the set, so a bit named in both ends up cleared. A failed
        // page select or read writes nothing.
        result = WriteWord(reg, static_cast<std::uint16_t>((word | set) & ~clear));
    }
    return result;
}

DriverStatus ControllerAtD8::ReadLevel(int& level) {
    DriverStatus result = SelectPage(Page::Telemetry);
    std::uint16_t word = 0;
    if (result == status::kOk) {
        result = ReadWord(Register::Reading, word);
    }
    if (result != status::kOk) {
        return result;
    }
    // The top four bits are dropped. Example: 0x01F4 is 500, which gives level 100.
    const int read = (word & kReadingMask) / kReadingPerLevel;
    if (!CodesOf(kSlot).Contains(read)) {
        return status::kError;
    }
    level = read;
    return status::kOk;
}

DriverStatus ControllerAtD8::Unlock() {
    const DriverStatus result = SelectPage(Page::Unlock);
    return result == status::kOk ? WriteWord(Register::WriteProtect, kUnlockWord) : result;
}

// Only a failed write-back of the protection bits is worth a message: the output would then run
// without its over-voltage protection.
DriverStatus ControllerAtD8::SetProtection(platform::Prompt& prompt) {
    DriverStatus result = SelectPage(Page::Protection);
    std::uint16_t word = 0;
    if (result == status::kOk) {
        result = ReadWord(Register::Protection, word);
    }
    if (result != status::kOk) {
        return result;
    }
    // Only a failed page select or read returns early. The OR keeps the word's other bits.
    result = WriteWord(Register::Protection, static_cast<std::uint16_t>(word | kProtectionOn));
    if (result != status::kOk) {
        prompt.Message(u"0VP error", platform::PromptIcon::Error);
    }
    return result;
}

DriverStatus ControllerAtD8::SetResponse() {
    const DriverStatus result = ChangeBits(Page::Limits, Register::Response, kResponseBits, 0);
    // The protection latch bit is cleared only after the response bits were written.
    return result == status::kOk
               ? ChangeBits(Page::Protection, Register::Protection, 0, kProtectionLatch)
               : result;
}

DriverStatus ControllerAtD8::ApplyLevel(int level) {
    const auto clamped = static_cast<std::uint8_t>(CodesOf(kSlot).Clamp(level));
    DriverStatus result = SelectPage(Page::Output);
    if (result == status::kOk) {
        // The level is written before Operation is set to 2, so the apply acts on the new level.
        result = WriteByte(Register::Level, clamped);
    }
    if (result == status::kOk) {
        result = WriteByte(Register::OnOffConfig, kDefaultOnOffConfig);
    }
    if (result == status::kOk) {
        result = WriteByte(Register::Operation, kApplyLevel);
    }
    return result;
}

namespace {

// The first failure of a sequence whose steps go on after one.
void KeepFirstFailure(DriverStatus& first, DriverStatus result) {
    if (first == status::kOk) {
        first = result;
    }
}

}  // namespace

DriverStatus ControllerAtD8::WriteLevel(int level, platform::Prompt& prompt) {
    // Each step runs whatever the earlier ones returned. Because SetResponse runs after
    // SetProtection and clears bit 13, which SetProtection's 0xA000 had set, the protection word
    // ends with bit 15 set and bit 13 clear.
    DriverStatus first = Unlock();
    KeepFirstFailure(first, SetProtection(prompt));
    KeepFirstFailure(first, ChangeBits(Page::Limits, Register::Limits, kLimitBits, 0));
    KeepFirstFailure(first, SetResponse());
    KeepFirstFailure(first, ApplyLevel(level));
    return first;
}

DriverStatus ControllerAtD8::Restore() {
    DriverStatus first = Unlock();
    // The output writes run even when Unlock failed, and an Unlock failure still counts as the
    // first.
    DriverStatus result = SelectPage(Page::Output);
    if (result == status::kOk) {
        result = WriteByte(Register::Operation, kDefaultLevel);
    }
    if (result == status::kOk) {
        result = WriteByte(Register::Level, 0);
    }
    if (result == status::kOk) {
        result = WriteByte(Register::OnOffConfig, kDefaultOnOffConfig);
    }
    KeepFirstFailure(first, result);
    // The page select and read run even after failed output writes. Only the read's status is
    // kept, not the word it returns.
    result = SelectPage(Page::Unlock);
    std::uint16_t restoreStatus = 0;
    if (result == status::kOk) {
        result = ReadWord(Register::RestoreStatus, restoreStatus);
    }
    KeepFirstFailure(first, result);
    return first;
}

}  // namespace orvexa
