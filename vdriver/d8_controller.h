// The controller at 0xD8 (slot 14): register 0x00 selects a page, the other registers belong to
// the page, and 16-bit values are two registers, low byte first. The output runs at a level
// (100 to 200); page 0x60 register 0x12 reads it back as level × 5 in its low 12 bits, the high
// four bits being status (bit 15: a level the program set is applied).
//
// Writes to the output go through only once page 0x32 register 0x18 holds 0x837D. On page 0x70,
// register 0x06 holds the level to apply and register 0x01 acts: 2 applies the level in 0x06,
// 3 returns to the default level. Every other page register is plain memory.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vdriver/i2c_device.h"

namespace orvexa::vdriver {

class D8Controller final : public I2cDevice {
  public:
    static constexpr int kMinLevel = 100;
    static constexpr int kMaxLevel = 200;
    static constexpr int kReadingPerLevel = 5;

    // Option: defaultLevel (100 to 200, default 150). The description's registers give the
    // starting page (register 0x00) and that page's contents.
    static std::unique_ptr<I2cDevice> Make(const I2cDeviceDescription& description,
                                           const DeviceContext& context, std::string& error);

    D8Controller(const I2cDeviceDescription& description, int defaultLevel);

    [[nodiscard]] int Level() const { return level_; }
    [[nodiscard]] bool Unlocked() const;
    // A page register's byte without a transfer.
    [[nodiscard]] std::uint8_t PageByte(std::uint8_t page, std::uint8_t reg) const;

  protected:
    std::uint8_t ReadRegister(std::uint8_t reg) override;
    void WriteRegister(std::uint8_t reg, std::uint8_t value) override;

  private:
    enum class Register : std::uint8_t {
        Page = 0x00,
        Operation = 0x01,
        Level = 0x06,
        ReadingLow = 0x12,
        ReadingHigh = 0x13,
        WriteProtect = 0x18,
    };
    static constexpr std::uint8_t kTelemetryPage = 0x60;
    static constexpr std::uint8_t kOutputPage = 0x70;
    static constexpr std::uint8_t kUnlockPage = 0x32;
    static constexpr std::uint16_t kUnlockWord = 0x837D;
    static constexpr std::uint8_t kApplyLevel = 2;
    static constexpr std::uint8_t kDefaultLevel = 3;
    static constexpr std::uint16_t kAppliedFlag = 0x8000;

    using PageBytes = std::array<std::uint8_t, 256>;
    [[nodiscard]] std::uint8_t CurrentPage() const;
    [[nodiscard]] std::uint16_t ReadingWord() const;
    void Operate(std::uint8_t operation);

    std::map<std::uint8_t, PageBytes> pages_;
    int defaultLevel_;
    int level_;
    bool applied_ = false;
};

}  // namespace orvexa::vdriver
