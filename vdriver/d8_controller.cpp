/*
 * Emulates the paged controller at 0xD8. The byte at register 0x00 of registers_ selects the
 * current page, and every other register reads and writes that page's own 256-byte array in
 * pages_. Such an array is created zeroed on its first write and reads as 0 until then. On the
 * telemetry page, registers 0x12 and 0x13 are computed from level_ rather than stored. A write to
 * 0x01 on the output page runs Operate, which checks the unlock word on page 0x32 and the
 * requested level on page 0x70 before changing level_.
 */
#include "vdriver/d8_controller.h"

#include "vdriver/device_options.h"

namespace orvexa::vdriver {

std::unique_ptr<I2cDevice> D8Controller::Make(const I2cDeviceDescription& description,
                                              const DeviceContext& /*context*/,
                                              std::string& error) {
    DeviceOptions options(description.options);
    // Without the option the level is 150. A fractional value or one outside 100 to 200 records a
    // problem, and Problem() on the next line reports it together with any unknown option name.
    const auto defaultLevel = options.Integer("defaultLevel", 150, kMinLevel, kMaxLevel);
    error = options.Problem();
    if (!error.empty()) {
        return nullptr;
    }
    return std::make_unique<D8Controller>(description, static_cast<int>(defaultLevel));
}

D8Controller::D8Controller(const I2cDeviceDescription& description, int defaultLevel)
    : I2cDevice(description), defaultLevel_(defaultLevel), level_(defaultLevel) {
    // Seeds the starting page with the described register contents, byte 0 included, so reads on
    // that page see the description. Register 0x00 of registers_ itself stays the page selector.
    pages_[CurrentPage()] = registers_;
}

std::uint8_t D8Controller::CurrentPage() const {
    return registers_[static_cast<std::uint8_t>(Register::Page)];
}

std::uint8_t D8Controller::PageByte(std::uint8_t page, std::uint8_t reg) const {
    const auto found = pages_.find(page);
    // A page that was never written reads as 0 in every register.
    return found == pages_.end() ? 0 : found->second[reg];
}

bool D8Controller::Unlocked() const {
    const auto reg = static_cast<std::uint8_t>(Register::WriteProtect);
    // The low byte is at 0x18 and the high byte at 0x19 of page 0x32: 0x7D followed by 0x83 forms
    // 0x837D.
    const auto word = static_cast<std::uint16_t>(PageByte(kUnlockPage, reg) |
                                                 (PageByte(kUnlockPage, reg + 1) << 8));
    return word == kUnlockWord;
}

std::uint16_t D8Controller::ReadingWord() const {
    // Example: level 150 gives 750 = 0x2EE, which stays within the low 12 bits because the largest
    // level, 200, gives 1000.
    const auto reading = static_cast<std::uint16_t>(level_ * kReadingPerLevel);
    // Bit 15 is set only while an applied level is in force; returning to the default clears it.
    return static_cast<std::uint16_t>(reading | (applied_ ? kAppliedFlag : 0));
}

std::uint8_t D8Controller::ReadRegister(std::uint8_t reg) {
    // The page selector reads the same on every page.
    if (reg == static_cast<std::uint8_t>(Register::Page)) {
        return CurrentPage();
    }
    // On every other page, 0x12 and 0x13 are plain memory.
    if (CurrentPage() == kTelemetryPage) {
        if (reg == static_cast<std::uint8_t>(Register::ReadingLow)) {
            return static_cast<std::uint8_t>(ReadingWord() & 0xFF);
        }
        if (reg == static_cast<std::uint8_t>(Register::ReadingHigh)) {
            return static_cast<std::uint8_t>(ReadingWord() >> 8);
        }
    }
    return PageByte(CurrentPage(), reg);
}

void D8Controller::WriteRegister(std::uint8_t reg, std::uint8_t value) {
    if (reg == static_cast<std::uint8_t>(Register::Page)) {
        // Changing the page writes only the selector and never a page's memory, so each page keeps
        // its contents.
        registers_[reg] = value;
        return;
    }
    // The byte is stored before the operation runs, so the operation code stays readable at 0x01
    // afterwards. Writes to 0x12 and 0x13 on the telemetry page are also stored, but reads there
    // ignore them.
    pages_[CurrentPage()][reg] = value;
    if (CurrentPage() == kOutputPage && reg == static_cast<std::uint8_t>(Register::Operation)) {
        Operate(value);
    }
}

// A locked controller ignores the operation; a level outside its range is not applied.
void D8Controller::Operate(std::uint8_t operation) {
    // The unlock word is read at operation time, so it must be written before the operation byte.
    if (!Unlocked()) {
        return;
    }
    // Returning to the default needs no valid level in 0x06.
    if (operation == kDefaultLevel) {
        level_ = defaultLevel_;
        applied_ = false;
        return;
    }
    // The level is taken from page 0x70 register 0x06 as stored. For example, 180 is applied,
    // while 90 or 210 leaves level_ and applied_ unchanged. Any operation code other than 2 or 3
    // also leaves them unchanged.
    const int requested = PageByte(kOutputPage, static_cast<std::uint8_t>(Register::Level));
    if (operation == kApplyLevel && requested >= kMinLevel && requested <= kMaxLevel) {
        level_ = requested;
        applied_ = true;
    }
}

}  // namespace orvexa::vdriver
