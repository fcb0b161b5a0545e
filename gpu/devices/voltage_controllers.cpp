/*
 * Carries out the controllers declared in the header as byte and word transfers over each class's
 * DeviceLink. Single transfers go through link_.Bus(), and multi-step sequences go through
 * link_.Atomically, which hands one I2cBus to a lambda for the whole sequence. Every value written
 * is first clamped to the code range that OnCardControlOf finds for the slot in kOnCardControls.
 * The 0xD8 protocol is built from a private Steps class that wraps the bus of one sequence and
 * chains page selects, word reads and read-modify-writes, most of them running only after the step
 * before returned status::kOk.
 */
#include "gpu/devices/voltage_controllers.h"

#include <algorithm>

#include "gpu/vid_table.h"

namespace orvexa {
namespace {

template <typename Register>
constexpr std::uint8_t Byte(Register reg) {
    return static_cast<std::uint8_t>(reg);
}

CodeRange CodesOf(std::size_t slot) {
    // The result is dereferenced without a check, so only slots with an entry in kOnCardControls
    // may be passed; every caller in this file names such a slot (2, 3, 6, 7, 12 or 14).
    return OnCardControlOf(slot)->codes;
}

I2cTarget SlotTarget(std::size_t slot) {
    return I2cTarget::Slot(slot);
}

}  // namespace

std::optional<OnCardControl> OnCardControlOf(std::size_t slot) {
    // Linear search over the eight entries; each slot appears at most once in the table, so the
    // first match is the only one.
    const auto found = std::find_if(kOnCardControls.begin(), kOnCardControls.end(),
                                    [slot](const OnCardControl& c) { return c.slot == slot; });
    return found == kOnCardControls.end() ? std::nullopt : std::optional(*found);
}

std::optional<std::size_t> MemoryVoltageSlot(const GpuTable& table, GpuIndex gpu) {
    // Slot 6 is checked first, so on a card with both controllers the memory voltage goes through
    // slot 6 and slot 12 is not used for it.
    if (table.SlotPresent(gpu, kSlot6Controller)) {
        return kSlot6Controller;
    }
    if (table.SlotPresent(gpu, kSlot12Controller)) {
        return kSlot12Controller;
    }
    return std::nullopt;
}

// --- slot 2 ------------------------------------------------------------------------------------

std::optional<std::uint8_t> VidRegisterOf(const GpuTable& table, GpuIndex gpu, int level) {
    return table.Record(gpu).vidRegisters.Of(level);
}

DriverStatus VidController::SetUpLevel(int level) {
    // Returns without touching the bus once the register is known, so repeated voltage writes for
    // a level read register 0x1C only the first time.
    if ((level != 1 && level != 2) || registers_.Known(level)) {
        return status::kOk;
    }
    std::uint8_t select = 0;
    const DriverStatus read =
        link_.Bus().ReadByte(SlotTarget(kSlot), Byte(Register::VidSelect), select);
    if (read == status::kOk) {
        // Only a successful read is remembered; after a failure nothing is stored and the next
        // call reads 0x1C again.
        registers_.RememberSelection(level, select);
    }
    return read;
}

DriverStatus VidController::WriteLevelVoltage(int level, double millivolts) {
    const std::optional<int> code = MillivoltsToVid(millivolts);
    if ((level != 1 && level != 2) || !code) {
        return status::kInvalidArgument;
    }
    // The set-up status is dropped because the one thing that matters, whether the register became
    // known, is checked right after it.
    IgnoreStatus(SetUpLevel(level), "a register that stays unknown is reported below");
    const std::optional<std::uint8_t> reg = registers_.Of(level);
    if (!reg) {
        return status::kError;
    }
    // Example: code 80 becomes 76 and code 30 becomes 44; every value in 44..76 fits in seven
    // bits, so the 0x7F mask leaves clamped codes unchanged.
    const auto clamped = static_cast<std::uint8_t>(CodesOf(kSlot).Clamp(*code));
    return link_.Bus().WriteByte(SlotTarget(kSlot), *reg, clamped & kVidCodeMask);
}

DriverStatus VidController::ReadRunningCode(int& code) {
    std::uint8_t select = 0;
    // Reads the selection fresh each time instead of using the remembered registers, so the result
    // follows the register the GPU runs on now, whichever level that belongs to.
    DriverStatus result =
        link_.Bus().ReadByte(SlotTarget(kSlot), Byte(Register::VidSelect), select);
    std::uint8_t read = 0;
    if (result == status::kOk) {
        result = link_.Bus().ReadByte(SlotTarget(kSlot), SelectedVidRegister(select), read);
    }
    if (result == status::kOk) {
        code = read & kVidCodeMask;
    }
    return result;
}

// --- slot 7 ------------------------------------------------------------------------------------

DriverStatus LatchedVidController::WriteCode(int code) {
    const auto clamped = static_cast<std::uint8_t>(CodesOf(kSlot).Clamp(code));
    return link_.Atomically([clamped](I2cBus& bus) {
        const I2cTarget target = SlotTarget(kSlot);
        DriverStatus result = bus.WriteByte(target, Byte(Register::StagedCode), clamped);
        if (result == status::kOk) {
            result = bus.WriteByte(target, Byte(Register::LatchKey), kKey);
        }
        // Register 0x19 is read and written back with bit 3 ORed in, so its other bits keep their
        // values; an earlier failure skips both the read and the write.
        std::uint8_t control = 0;
        if (result == status::kOk) {
            result = bus.ReadByte(target, Byte(Register::LatchControl), control);
        }
        if (result == status::kOk) {
            result = bus.WriteByte(target, Byte(Register::LatchControl),
                                   static_cast<std::uint8_t>(control | kTakeCodeBit));
        }
        return result;
    });
}

// --- 0x60 and 0x10 ---------------------------------------------------------------------------

DriverStatus ControllerAt60::WriteStep(int step) {
    // The slot is only known at run time, so a ControllerAt60 built for any other slot is refused
    // before any transfer.
    if (slot_ != kSlot3Controller && slot_ != kSlot6Controller) {
        return status::kInvalidArgument;
    }
    const auto clamped = static_cast<std::uint8_t>(CodesOf(slot_).Clamp(step));
    return link_.Bus().WriteByte(SlotTarget(slot_), Byte(Register::VoltageStep), clamped);
}

DriverStatus ControllerAt10::WriteMemoryVoltage(int step) {
    const auto clamped = static_cast<std::uint8_t>(CodesOf(kSlot12Controller).Clamp(step));
    return link_.Bus().WriteByte(SlotTarget(kSlot12Controller), Byte(Register::MemoryVoltage),
                                 clamped);
}

DriverStatus ControllerAt10::WriteAuxiliary(int value, AuxiliaryRange range) {
    const OnCardControl control = *OnCardControlOf(kSlot13Controller);
    // Example: a value of 120 becomes 104 in the standard range but stays 120 in the alternative
    // one. The slot 13 entry is the only one that carries an alternative range, so the dereference
    // finds a value.
    const CodeRange codes =
        range == AuxiliaryRange::Alternative ? *control.alternativeCodes : control.codes;
    const auto clamped = static_cast<std::uint8_t>(codes.Clamp(value));
    return link_.Bus().WriteByte(SlotTarget(kSlot13Controller), Byte(Register::Auxiliary), clamped);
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

// The first failure of a sequence whose steps go on after one.
void KeepFirstFailure(DriverStatus& first, DriverStatus result) {
    // Keeps the earliest non-zero status; once a failure is held, later results are dropped even
    // when they fail too.
    if (first == status::kOk) {
        first = result;
    }
}

}  // namespace

class ControllerAtD8::Steps {
  public:
    explicit Steps(I2cBus& bus) : bus_(bus) {}

    DriverStatus SelectPage(Page page) { return WriteByte(Register::Page, Byte(page)); }

    DriverStatus WriteByte(Register reg, std::uint8_t value) {
        return bus_.WriteByte(SlotTarget(kSlot), Byte(reg), value);
    }

    DriverStatus ReadWord(Register reg, std::uint16_t& value) {
        // A word read is one bus Read with the register number as the request and a two-byte
        // reply, low byte first.
        const std::uint8_t regBytes[] = {Byte(reg)};
        std::array<std::uint8_t, 2> bytes{};
        const DriverStatus result = bus_.Read(SlotTarget(kSlot), regBytes, bytes);
        if (result == status::kOk) {
            // Example: the bytes {0x34, 0x02} give 0x0234 = 564.
            value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
        }
        return result;
    }

    DriverStatus WriteWord(Register reg, std::uint16_t value) {
        const std::uint8_t regBytes[] = {Byte(reg)};
        // Low byte first: kUnlockWord 0x837D goes out as 0x7D and then 0x83.
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value & 0xFF),
                                      static_cast<std::uint8_t>(value >> 8)};
        return bus_.Write(SlotTarget(kSlot), regBytes, bytes);
    }

    // Selects the page, reads the word, ORs `set`, clears `clear` and writes it back.
    DriverStatus ChangeBits(Page page, Register reg, std::uint16_t set, std::uint16_t clear) {
        DriverStatus result = SelectPage(page);
        std::uint16_t word = 0;
        if (result == status::kOk) {
            result = ReadWord(reg, word);
        }
        if (result == status::kOk) {
            // A bit in both masks ends up cleared. A failed page select or read returns before
            // this write, so the register is never written with a word that was not read.
            result = WriteWord(reg, static_cast<std::uint16_t>((word | set) & ~clear));
        }
        return result;
    }

    DriverStatus ReadLevel(int& level) {
        DriverStatus result = SelectPage(Page::Telemetry);
        std::uint16_t word = 0;
        if (result == status::kOk) {
            result = ReadWord(Register::Reading, word);
        }
        if (result != status::kOk) {
            return result;
        }
        // Example: the word 0xF3E8 keeps 0x3E8 = 1000, and 1000 / 5 = 200, the top of the range;
        // integer division drops any remainder, so 1004 also gives 200.
        const int read = (word & kReadingMask) / kReadingPerLevel;
        // A reading outside 100..200 is reported as an error and leaves `level` unchanged.
        if (!CodesOf(kSlot).Contains(read)) {
            return status::kError;
        }
        level = read;
        return status::kOk;
    }

    DriverStatus Unlock() {
        const DriverStatus result = SelectPage(Page::Unlock);
        return result == status::kOk ? WriteWord(Register::WriteProtect, kUnlockWord) : result;
    }

    // Only a failed write-back of the protection bits is worth a message: the output would then
    // run without its over-voltage protection.
    DriverStatus SetProtection(bool& protectionLost) {
        DriverStatus result = SelectPage(Page::Protection);
        std::uint16_t word = 0;
        if (result == status::kOk) {
            result = ReadWord(Register::Protection, word);
        }
        if (result != status::kOk) {
            return result;
        }
        // kProtectionOn is ORed into the word as read, so the other bits keep their values.
        // protectionLost is set only by the outcome of this write; a failed page select or read
        // returns before this point and leaves the flag as it was.
        result = WriteWord(Register::Protection, static_cast<std::uint16_t>(word | kProtectionOn));
        protectionLost = result != status::kOk;
        return result;
    }

    DriverStatus SetResponse() {
        // The response bits on the limits page are set before the latch bit is cleared on the
        // protection page; a failure in the first step skips the second.
        const DriverStatus result = ChangeBits(Page::Limits, Register::Response, kResponseBits, 0);
        return result == status::kOk
                   ? ChangeBits(Page::Protection, Register::Protection, 0, kProtectionLatch)
                   : result;
    }

    DriverStatus ApplyLevel(int level) {
        const auto clamped = static_cast<std::uint8_t>(CodesOf(kSlot).Clamp(level));
        DriverStatus result = SelectPage(Page::Output);
        if (result == status::kOk) {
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

    DriverStatus WriteLevel(int level, bool& protectionLost) {
        // Even a failed unlock does not stop the later steps, and ApplyLevel is tried in every
        // case; its status reaches the caller only when nothing before it failed.
        DriverStatus first = Unlock();
        KeepFirstFailure(first, SetProtection(protectionLost));
        KeepFirstFailure(first, ChangeBits(Page::Limits, Register::Limits, kLimitBits, 0));
        KeepFirstFailure(first, SetResponse());
        KeepFirstFailure(first, ApplyLevel(level));
        return first;
    }

    DriverStatus Restore() {
        DriverStatus first = Unlock();
        // The output page is selected after Unlock whatever Unlock returned; the three writes
        // after it stop at their first failure.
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
        // The restore status is read on the unlock page whether or not the output writes
        // succeeded, and a failure here counts only if nothing failed before it.
        result = SelectPage(Page::Unlock);
        std::uint16_t restoreStatus = 0;
        if (result == status::kOk) {
            result = ReadWord(Register::RestoreStatus, restoreStatus);
        }
        KeepFirstFailure(first, result);
        return first;
    }

  private:
    I2cBus& bus_;
};

DriverStatus ControllerAtD8::ReadLevel(int& level) {
    return link_.Atomically([&level](I2cBus& bus) { return Steps(bus).ReadLevel(level); });
}

ControllerAtD8::LevelWrite ControllerAtD8::WriteLevel(int level) {
    LevelWrite write;
    // protectionLost is written through the captured reference during the sequence, and the
    // LevelWrite is returned only after Atomically has finished, so it carries both results.
    write.status = link_.Atomically([level, &write](I2cBus& bus) {
        return Steps(bus).WriteLevel(level, write.protectionLost);
    });
    return write;
}

DriverStatus ControllerAtD8::Restore() {
    return link_.Atomically([](I2cBus& bus) { return Steps(bus).Restore(); });
}

}  // namespace orvexa
