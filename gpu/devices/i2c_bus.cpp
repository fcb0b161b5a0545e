/*
 * Implements the byte helpers that every bus shares, the GPU bus that hands each transfer to the
 * GPU table, and the transaction that takes the GPU's I2C lock once in its constructor and gives
 * it back in its destructor. The transaction's inner bus sends each transfer back to its owner.
 * The owner refuses the transfer when the lock was not had, and otherwise tells the table's single
 * transfer path that the lock is already taken.
 */
#include "gpu/devices/i2c_bus.h"

namespace orvexa {

// Reads into a local byte and copies it out only on success, so a failed read never touches the
// caller's `value`.
DriverStatus I2cBus::ReadByte(I2cTarget target, std::uint8_t reg, std::uint8_t& value) {
    const std::uint8_t regBytes[] = {reg};
    std::uint8_t byte = 0;
    const DriverStatus result = Read(target, regBytes, {&byte, 1});
    if (result == status::kOk) {
        value = byte;
    }
    return result;
}

DriverStatus I2cBus::WriteByte(I2cTarget target, std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t regBytes[] = {reg};
    const std::uint8_t byte[] = {value};
    return Write(target, regBytes, byte);
}

DriverStatus GpuI2cBus::Read(I2cTarget target, std::span<const std::uint8_t> reg,
                             std::span<std::uint8_t> data) {
    return table_.I2cRead(gpu_, target, reg, data);
}

DriverStatus GpuI2cBus::Write(I2cTarget target, std::span<const std::uint8_t> reg,
                              std::span<const std::uint8_t> data) {
    return table_.I2cWrite(gpu_, target, reg, data);
}

// held_ is filled by LockI2c after table_ and gpu_, since the members are declared in that order.
// It records whether the lock was had in time.
I2cTransaction::I2cTransaction(GpuTable& table, GpuIndex gpu)
    : table_(table), gpu_(gpu), held_(table.LockI2c(gpu)) {}

I2cTransaction::~I2cTransaction() {
    // Only a lock that was actually taken is given back.
    if (held_) {
        table_.UnlockI2c(gpu_);
    }
}

GpuStatus I2cTransaction::Status() const {
    return held_ ? GpuStatus() : GpuStatus(status::kError, "I2C lock: not had within 2000 ms");
}

DriverStatus I2cTransaction::HeldRead(I2cTarget target, std::span<const std::uint8_t> reg,
                                      std::span<std::uint8_t> data) {
    // Without the lock, the transfer never reaches the table or the driver.
    if (!held_) {
        return status::kError;
    }
    // HeldByTransaction tells the table's transfer path not to take the lock again, which would
    // otherwise wait on this transaction's own hold.
    return table_.Transfer(GpuTable::Direction::Read, gpu_, target, reg, data,
                           GpuTable::Locking::HeldByTransaction);
}

DriverStatus I2cTransaction::HeldWrite(I2cTarget target, std::span<const std::uint8_t> reg,
                                       std::span<const std::uint8_t> data) {
    if (!held_) {
        return status::kError;
    }
    return table_.WriteTransfer(gpu_, target, reg, data, GpuTable::Locking::HeldByTransaction);
}

DriverStatus I2cTransaction::HeldBus::Read(I2cTarget target, std::span<const std::uint8_t> reg,
                                           std::span<std::uint8_t> data) {
    return owner_.HeldRead(target, reg, data);
}

DriverStatus I2cTransaction::HeldBus::Write(I2cTarget target, std::span<const std::uint8_t> reg,
                                            std::span<const std::uint8_t> data) {
    return owner_.HeldWrite(target, reg, data);
}

}  // namespace orvexa
