// The transport every on-card device class speaks through: a bus with two transfer functions,
// the GPU's bus that takes the GPU's I2C lock per transfer, and a transaction that holds that lock
// across a device's multi-step sequence. The lock itself is taken in one place only, the GPU
// table's transfer path; the transfer functions here never lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "gpu/gpu_table.h"
#include "gpu/status.h"

namespace orvexa {

// Register transfers to a device: `reg` holds the register bytes (one for every device the program
// knows; none continues from the device's register pointer), `data` the bytes read from or
// written to it. A failed read leaves `data` with no meaning.
class I2cBus {
  public:
    I2cBus() = default;
    virtual ~I2cBus() = default;
    I2cBus(const I2cBus&) = delete;
    I2cBus& operator=(const I2cBus&) = delete;

    [[nodiscard]] virtual DriverStatus Read(I2cTarget target, std::span<const std::uint8_t> reg,
                                            std::span<std::uint8_t> data) = 0;
    [[nodiscard]] virtual DriverStatus Write(I2cTarget target, std::span<const std::uint8_t> reg,
                                             std::span<const std::uint8_t> data) = 0;

    // One-byte register, one byte of data; a failed read leaves `value` as it was.
    [[nodiscard]] DriverStatus ReadByte(I2cTarget target, std::uint8_t reg, std::uint8_t& value);
    [[nodiscard]] DriverStatus WriteByte(I2cTarget target, std::uint8_t reg, std::uint8_t value);
};

// A GPU's bus: every transfer goes through GpuTable::I2cRead or I2cWrite and takes the GPU's I2C
// lock for itself (-1 when it is not had within 2000 ms).
class GpuI2cBus final : public I2cBus {
  public:
    GpuI2cBus(GpuTable& table, GpuIndex gpu) : table_(table), gpu_(gpu) {}

    [[nodiscard]] DriverStatus Read(I2cTarget target, std::span<const std::uint8_t> reg,
                                    std::span<std::uint8_t> data) override;
    [[nodiscard]] DriverStatus Write(I2cTarget target, std::span<const std::uint8_t> reg,
                                     std::span<const std::uint8_t> data) override;

  private:
    GpuTable& table_;
    GpuIndex gpu_;
};

// Holds a GPU's I2C lock from construction to destruction, so that a read-modify-write or a
// page select followed by a read cannot interleave with another thread's transfers. The wait is
// 2000 ms, as for a single transfer; when it runs out, Status() is -1 and every transfer on Bus()
// fails with -1 without reaching the driver. Transfers on Bus() still pass through the table's
// one transfer path, which sees the lock held and does not take it again. A thread that holds a
// transaction must not transfer through the GPU's own bus meanwhile: that would wait for its own
// lock.
class I2cTransaction {
  public:
    I2cTransaction(GpuTable& table, GpuIndex gpu);
    ~I2cTransaction();
    I2cTransaction(const I2cTransaction&) = delete;
    I2cTransaction& operator=(const I2cTransaction&) = delete;

    [[nodiscard]] GpuStatus Status() const;
    [[nodiscard]] bool Held() const { return held_; }
    [[nodiscard]] I2cBus& Bus() { return bus_; }

  private:
    class HeldBus final : public I2cBus {
      public:
        explicit HeldBus(I2cTransaction& owner) : owner_(owner) {}
        [[nodiscard]] DriverStatus Read(I2cTarget target, std::span<const std::uint8_t> reg,
                                        std::span<std::uint8_t> data) override;
        [[nodiscard]] DriverStatus Write(I2cTarget target, std::span<const std::uint8_t> reg,
                                         std::span<const std::uint8_t> data) override;

      private:
        I2cTransaction& owner_;
    };

    [[nodiscard]] DriverStatus HeldRead(I2cTarget target, std::span<const std::uint8_t> reg,
                                        std::span<std::uint8_t> data);
    [[nodiscard]] DriverStatus HeldWrite(I2cTarget target, std::span<const std::uint8_t> reg,
                                         std::span<const std::uint8_t> data);

    GpuTable& table_;
    GpuIndex gpu_;
    bool held_;
    HeldBus bus_{*this};
};

// Where a device class sends its transfers. Built over a bus, the device uses that bus as it is:
// a caller holding an I2cTransaction passes the transaction's bus and decides how long the lock
// is held. Built over a GPU, single transfers take the GPU's lock each, and every multi-step
// sequence of the device runs in a transaction of its own.
class DeviceLink {
  public:
    explicit DeviceLink(I2cBus& bus) : bus_(&bus) {}
    DeviceLink(GpuTable& table, GpuIndex gpu)
        : gpuBus_(std::in_place, table, gpu), bus_(&*gpuBus_), table_(&table), gpu_(gpu) {}
    // The bus may point into the link itself.
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    [[nodiscard]] I2cBus& Bus() { return *bus_; }

    // Runs `sequence(I2cBus&)` so that its transfers cannot interleave with another thread's;
    // -1 without any transfer when the GPU's lock is not had in time.
    template <typename Sequence>
    [[nodiscard]] DriverStatus Atomically(Sequence&& sequence) {
        if (table_ == nullptr) {
            return sequence(*bus_);
        }
        I2cTransaction transaction(*table_, gpu_);
        if (!transaction.Held()) {
            return transaction.Status();
        }
        return sequence(transaction.Bus());
    }

  private:
    std::optional<GpuI2cBus> gpuBus_;
    I2cBus* bus_;
    GpuTable* table_ = nullptr;
    GpuIndex gpu_ = 0;
};

}  // namespace orvexa
