// The virtual driver's entry point and the driver functions it answers. Each function has the
// arguments, statuses, structure versions and units of the display driver's own.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gpu/driver_functions.h"
#include "vdriver/control.h"
#include "vdriver/virtual_driver.h"

namespace orvexa::vdriver {
namespace {

VirtualDriver& Driver() {
    return VirtualDriver::Get();
}

void CopyText(const std::string& text, char* buffer, std::size_t capacity) {
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

// --- lifecycle and call hooks ----------------------------------------------------------------

DriverStatus Initialize() {
    return Driver().InitializeDriver();
}
DriverStatus InitializeEx() {
    return Driver().InitializeDriver();
}
DriverStatus UnloadEx(std::int32_t /*reserved*/) {
    return Driver().UnloadDriver(InterfaceId(DriverFunction::DriverUnloadEx));
}
DriverStatus Unload() {
    return Driver().UnloadDriver(InterfaceId(DriverFunction::DriverUnload));
}

void BeforeCallHook(std::uint32_t interfaceId, std::uint32_t* context) {
    if (context != nullptr) {
        context[0] = interfaceId;
        context[1] = ~interfaceId;
    }
}

void AfterCallHook(std::uint32_t interfaceId, const std::uint32_t* context, DriverStatus /*st*/) {
    if (context != nullptr && context[0] == interfaceId && context[1] == ~interfaceId) {
        Driver().CountHookPair();
    }
}

// --- identity ----------------------------------------------------------------------------------

DriverStatus GetInterfaceVersionString(char* text64) {
    return Driver().CallWithoutGpu(InterfaceId(DriverFunction::GetInterfaceVersionString), [&] {
        if (text64 == nullptr) {
            return status::kInvalidArgument;
        }
        CopyText(Driver().Machine()->interfaceVersion, text64, kDriverTextLength);
        return status::kOk;
    });
}

DriverStatus Enumerate(DriverFunction function, bool further, PhysicalGpuHandle* handles,
                       std::uint32_t* count) {
    return Driver().CallWithoutGpu(InterfaceId(function), [&] {
        if (handles == nullptr || count == nullptr) {
            return status::kInvalidArgument;
        }
        const auto& gpus = Driver().Machine()->gpus;
        std::uint32_t found = 0;
        for (std::size_t i = 0; i < gpus.size() && found < kMaxEnumeratedGpus; ++i) {
            if (gpus[i].furtherEnumeration == further) {
                handles[found++] = Driver().HandleOf(i);
            }
        }
        *count = found;
        return gpus.empty() && !further ? status::kNvidiaDeviceNotFound : status::kOk;
    });
}

DriverStatus EnumPhysicalGpus(PhysicalGpuHandle* handles, std::uint32_t* count) {
    return Enumerate(DriverFunction::EnumPhysicalGpus, false, handles, count);
}

DriverStatus EnumFurtherPhysicalGpus(PhysicalGpuHandle* handles, std::uint32_t* count) {
    return Enumerate(DriverFunction::EnumFurtherPhysicalGpus, true, handles, count);
}

DriverStatus EnumDisplayHandle(std::uint32_t index, DisplayHandle* display) {
    return Driver().CallWithoutGpu(InterfaceId(DriverFunction::EnumDisplayHandle), [&] {
        if (display == nullptr) {
            return status::kInvalidArgument;
        }
        if (index >= Driver().Machine()->displays.size()) {
            return status::kEndEnumeration;
        }
        *display = Driver().DisplayHandleOf(index);
        return status::kOk;
    });
}

DriverStatus GetFullName(PhysicalGpuHandle gpu, char* text64) {
    return Driver().Call(InterfaceId(DriverFunction::GetFullName), gpu, [&](VirtualGpu& g, int) {
        if (text64 == nullptr) {
            return status::kInvalidArgument;
        }
        CopyText(g.description->fullName, text64, kDriverTextLength);
        return status::kOk;
    });
}

DriverStatus GetVbiosVersionString(PhysicalGpuHandle gpu, char* text64) {
    return Driver().Call(InterfaceId(DriverFunction::GetVbiosVersionString), gpu,
                         [&](VirtualGpu& g, int) {
                             if (text64 == nullptr) {
                                 return status::kInvalidArgument;
                             }
                             CopyText(g.description->biosVersion, text64, kDriverTextLength);
                             return status::kOk;
                         });
}

DriverStatus GetPciIdentifiers(PhysicalGpuHandle gpu, std::uint32_t* deviceId,
                               std::uint32_t* subsystemId, std::uint32_t* revisionId,
                               std::uint32_t* extDeviceId) {
    return Driver().Call(InterfaceId(DriverFunction::GetPciIdentifiers), gpu,
                         [&](VirtualGpu& g, int) {
                             if (deviceId == nullptr || subsystemId == nullptr ||
                                 revisionId == nullptr || extDeviceId == nullptr) {
                                 return status::kInvalidArgument;
                             }
                             *deviceId = g.description->deviceId;
                             *subsystemId = g.description->subsystemId;
                             *revisionId = g.description->revisionId;
                             *extDeviceId = g.description->extDeviceId;
                             return status::kOk;
                         });
}

// --- I2C ---------------------------------------------------------------------------------------

constexpr std::uint32_t kMaxI2cRegisterBytes = 4;
constexpr std::uint32_t kMaxI2cDataBytes = 4096;

// The bus a transfer goes to: version 3 names its port when asked to; otherwise the port-flag
// byte selects it.
DriverStatus CheckTransfer(const I2cTransfer* transfer, unsigned& port) {
    if (transfer == nullptr) {
        return status::kInvalidArgument;
    }
    const std::uint32_t size = StructVersionSize(transfer->version);
    const std::uint32_t version = StructVersionNumber(transfer->version);
    const bool v1 = version == 1 && size == kI2cTransferV1Size;
    const bool v3 = version == 3 && size == kI2cTransferV3Size;
    if (!v1 && !v3) {
        return status::kIncompatibleStructVersion;
    }
    if (transfer->registerSize > kMaxI2cRegisterBytes || transfer->dataSize > kMaxI2cDataBytes ||
        (transfer->registerSize > 0 && transfer->registerBytes == nullptr) ||
        (transfer->dataSize > 0 && transfer->data == nullptr)) {
        return status::kInvalidArgument;
    }
    port = v3 && transfer->isPortIdSet != 0 ? transfer->portId : transfer->isDdcPort;
    return status::kOk;
}

DriverStatus Transfer(DriverFunction function, TransferDirection direction, PhysicalGpuHandle gpu,
                      I2cTransfer* transfer, std::uint32_t* extra) {
    return Driver().Call(InterfaceId(function), gpu, [&](VirtualGpu& g, int index) {
        unsigned port = 0;
        if (const DriverStatus checked = CheckTransfer(transfer, port); checked != status::kOk) {
            return checked;
        }
        if (extra != nullptr) {
            *extra = 0;
        }
        const std::span<const std::uint8_t> reg(transfer->registerBytes, transfer->registerSize);
        std::vector<std::uint8_t> bytes(transfer->dataSize);
        if (direction == TransferDirection::Write && transfer->dataSize > 0) {
            std::copy_n(transfer->data, transfer->dataSize, bytes.begin());
        }
        Driver().SpendTransferLatency();
        DriverStatus result = status::kOk;
        I2cDevice* device = g.FindDevice(port, transfer->deviceAddress);
        if (const auto fault = Driver().TakeTransferFault(index, port, transfer->deviceAddress)) {
            result = *fault;
        } else if (device == nullptr) {
            result = status::kError;  // nobody on the bus acknowledges the address
        } else if (direction == TransferDirection::Read) {
            result = device->Read(reg, bytes) ? status::kOk : status::kError;
        } else {
            result = device->Write(reg, bytes) ? status::kOk : status::kError;
        }
        const bool readFailed = direction == TransferDirection::Read && result != status::kOk;
        if (direction == TransferDirection::Read && result == status::kOk) {
            std::copy(bytes.begin(), bytes.end(), transfer->data);
        }
        Driver().RecordTransfer(direction, index, port, transfer->deviceAddress, reg,
                                readFailed ? std::span<const std::uint8_t>() : bytes, result);
        return result;
    });
}

DriverStatus I2cRead(PhysicalGpuHandle gpu, I2cTransfer* transfer) {
    return Transfer(DriverFunction::I2cRead, TransferDirection::Read, gpu, transfer, nullptr);
}
DriverStatus I2cReadEx(PhysicalGpuHandle gpu, I2cTransfer* transfer, std::uint32_t* extra) {
    return Transfer(DriverFunction::I2cReadEx, TransferDirection::Read, gpu, transfer, extra);
}
DriverStatus I2cWrite(PhysicalGpuHandle gpu, I2cTransfer* transfer) {
    return Transfer(DriverFunction::I2cWrite, TransferDirection::Write, gpu, transfer, nullptr);
}
DriverStatus I2cWriteEx(PhysicalGpuHandle gpu, I2cTransfer* transfer, std::uint32_t* extra) {
    return Transfer(DriverFunction::I2cWriteEx, TransferDirection::Write, gpu, transfer, extra);
}

// --- the answer table ---------------------------------------------------------------------------

template <typename Fn>
void* AsAddress(Fn function) {
    return reinterpret_cast<void*>(function);
}

const std::map<std::uint32_t, void*>& Answers() {
    static const std::map<std::uint32_t, void*> answers{
        {InterfaceId(DriverFunction::DriverInitialize), AsAddress(&Initialize)},
        {InterfaceId(DriverFunction::DriverInitializeEx), AsAddress(&InitializeEx)},
        {InterfaceId(DriverFunction::DriverUnloadEx), AsAddress(&UnloadEx)},
        {InterfaceId(DriverFunction::DriverUnload), AsAddress(&Unload)},
        {kBeforeCallHookId, AsAddress(&BeforeCallHook)},
        {kAfterCallHookId, AsAddress(&AfterCallHook)},
        {InterfaceId(DriverFunction::GetInterfaceVersionString),
         AsAddress(&GetInterfaceVersionString)},
        {InterfaceId(DriverFunction::EnumPhysicalGpus), AsAddress(&EnumPhysicalGpus)},
        {InterfaceId(DriverFunction::EnumFurtherPhysicalGpus), AsAddress(&EnumFurtherPhysicalGpus)},
        {InterfaceId(DriverFunction::EnumDisplayHandle), AsAddress(&EnumDisplayHandle)},
        {InterfaceId(DriverFunction::GetFullName), AsAddress(&GetFullName)},
        {InterfaceId(DriverFunction::GetPciIdentifiers), AsAddress(&GetPciIdentifiers)},
        {InterfaceId(DriverFunction::GetVbiosVersionString), AsAddress(&GetVbiosVersionString)},
        {InterfaceId(DriverFunction::I2cRead), AsAddress(&I2cRead)},
        {InterfaceId(DriverFunction::I2cReadEx), AsAddress(&I2cReadEx)},
        {InterfaceId(DriverFunction::I2cWrite), AsAddress(&I2cWrite)},
        {InterfaceId(DriverFunction::I2cWriteEx), AsAddress(&I2cWriteEx)},
    };
    return answers;
}

}  // namespace
}  // namespace orvexa::vdriver

extern "C" OVD_EXPORT void* nvapi_QueryInterface(std::uint32_t interfaceId) {
    using orvexa::vdriver::VirtualDriver;
    VirtualDriver::Get().CountQuery(interfaceId);
    if (VirtualDriver::Get().IsHidden(interfaceId)) {
        return nullptr;
    }
    const auto& answers = orvexa::vdriver::Answers();
    const auto found = answers.find(interfaceId);
    return found == answers.end() ? nullptr : found->second;
}
