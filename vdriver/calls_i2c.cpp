// I2C transfers to the on-card devices, each recorded with its bytes.
#include <algorithm>
#include <vector>

#include "vdriver/calls.h"

namespace orvexa::vdriver {
namespace {

// A register address may span at most 4 bytes and a data buffer at most 4096; CheckTransfer
// rejects anything larger with an invalid-argument status before any buffer is built.
constexpr std::uint32_t kMaxI2cRegisterBytes = 4;
constexpr std::uint32_t kMaxI2cDataBytes = 4096;

// The bus a transfer goes to: version 3 names its port when asked to; otherwise the port-flag
// byte selects it.
DriverStatus CheckTransfer(const I2cTransfer* transfer, unsigned& port) {
    // A null transfer is rejected before its version word is read, so the check never dereferences
    // it.
    if (transfer == nullptr) {
        return status::kInvalidArgument;
    }
    // The version word carries both the structure size and the version number, and the pair must
    // match one known layout exactly.
    const std::uint32_t size = StructVersionSize(transfer->version);
    const std::uint32_t version = StructVersionNumber(transfer->version);
    // A transfer is accepted as v1 only with the older number and the v1 size, and as v3 only with
    // the current number and the v3 size. A mismatched pair, such as the current number with the
    // v1 size, fails with the incompatible-version status.
    const bool v1 = version == kI2cTransferOlderVersion && size == kI2cTransferV1Size;
    const bool v3 = version == kI2cTransferVersion && size == kI2cTransferV3Size;
    if (!v1 && !v3) {
        return status::kIncompatibleStructVersion;
    }
    // Zero sizes are allowed with null pointers and give an empty register span and an empty data
    // vector; a non-zero size needs its pointer.
    if (transfer->registerSize > kMaxI2cRegisterBytes || transfer->dataSize > kMaxI2cDataBytes ||
        (transfer->registerSize > 0 && transfer->registerBytes == nullptr) ||
        (transfer->dataSize > 0 && transfer->data == nullptr)) {
        return status::kInvalidArgument;
    }
    // For example, a v3 transfer with isPortIdSet non-zero and portId 2 goes to port 2. A v1
    // transfer always takes isDdcPort, because portId is read only for v3.
    port = v3 && transfer->isPortIdSet != 0 ? transfer->portId : transfer->isDdcPort;
    return status::kOk;
}

// Shared body of the four I2C calls. The only thing done with `extra` is clearing it.
DriverStatus Transfer(DriverFunction function, TransferDirection direction, PhysicalGpuHandle gpu,
                      I2cTransfer* transfer, std::uint32_t* extra) {
    // The index handed over by Call is passed on to the fault lookup and to the transfer record.
    return Driver().Call(InterfaceId(function), gpu, [&](VirtualGpu& g, int index) {
        unsigned port = 0;
        if (const DriverStatus checked = CheckTransfer(transfer, port); checked != status::kOk) {
            return checked;
        }
        // `extra` is cleared only after the transfer passes its checks, so a rejected call leaves
        // it untouched.
        if (extra != nullptr) {
            *extra = 0;
        }
        const std::span<const std::uint8_t> reg(transfer->registerBytes, transfer->registerSize);
        // The buffer is sized to dataSize. A write fills it from the caller; a read starts from
        // zeros for the device to fill.
        std::vector<std::uint8_t> bytes(transfer->dataSize);
        if (direction == TransferDirection::Write && transfer->dataSize > 0) {
            std::copy_n(transfer->data, transfer->dataSize, bytes.begin());
        }
        // The latency is spent before the outcome is decided, so faulted and unanswered transfers
        // take as long as successful ones.
        Driver().SpendTransferLatency();
        DriverStatus result = status::kOk;
        I2cDevice* device = g.FindDevice(port, transfer->deviceAddress);
        // An injected fault is checked before the device lookup, so it can be reported even for an
        // address no device answers. The fault's status is returned unchanged.
        if (const auto fault = Driver().TakeTransferFault(index, port, transfer->deviceAddress)) {
            result = *fault;
        } else if (device == nullptr) {
            result = status::kError;  // nobody on the bus acknowledges the address
        } else if (direction == TransferDirection::Read) {
            result = device->Read(reg, bytes) ? status::kOk : status::kError;
        } else {
            result = device->Write(reg, bytes) ? status::kOk : status::kError;
        }
        // A failed read is recorded with no data bytes, while a failed write still records the
        // bytes it tried to send.
        const bool readFailed = direction == TransferDirection::Read && result != status::kOk;
        // The caller's buffer is written only when a read succeeds; after a failed read it keeps
        // its earlier contents.
        if (direction == TransferDirection::Read && result == status::kOk) {
            std::copy(bytes.begin(), bytes.end(), transfer->data);
        }
        // Every transfer that passes CheckTransfer is recorded, failures included. Transfers
        // rejected by the checks leave no record.
        Driver().RecordTransfer(direction, index, port, transfer->deviceAddress, reg,
                                readFailed ? std::span<const std::uint8_t>() : bytes, result);
        return result;
    });
}

}  // namespace

namespace calls {

DriverStatus I2cRead(PhysicalGpuHandle gpu, I2cTransfer* transfer) {
    return Transfer(DriverFunction::I2cRead, TransferDirection::Read, gpu, transfer, nullptr);
}
// Differs from I2cRead only in its function id and in clearing *unknown when it is non-null.
DriverStatus I2cReadEx(PhysicalGpuHandle gpu, I2cTransfer* transfer, std::uint32_t* unknown) {
    return Transfer(DriverFunction::I2cReadEx, TransferDirection::Read, gpu, transfer, unknown);
}
DriverStatus I2cWrite(PhysicalGpuHandle gpu, I2cTransfer* transfer) {
    return Transfer(DriverFunction::I2cWrite, TransferDirection::Write, gpu, transfer, nullptr);
}
// Differs from I2cWrite only in its function id and in clearing *unknown when it is non-null.
DriverStatus I2cWriteEx(PhysicalGpuHandle gpu, I2cTransfer* transfer, std::uint32_t* unknown) {
    return Transfer(DriverFunction::I2cWriteEx, TransferDirection::Write, gpu, transfer, unknown);
}

}  // namespace calls
}  // namespace orvexa::vdriver
