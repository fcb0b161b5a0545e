// Identity: the interface version, the GPU and display enumerations, names, PCI identifiers, BIOS
// version, the display driver version, memory and the GPU information record.
#include "vdriver/calls.h"

namespace orvexa::vdriver {
namespace {

// Each version word is built from its structure type and version and is handed to AnswerInto
// together with the caller's structure.
constexpr std::uint32_t kDisplayDriverVersionV1 =
    VersionWord<DisplayDriverVersion>(kDisplayDriverVersionVersion);
constexpr std::uint32_t kMemoryInfoV3 = VersionWord<MemoryInfo>(kMemoryInfoVersion);
constexpr std::uint32_t kGpuInfoRecordV1 = VersionWord<GpuInfoRecord>(kGpuInfoRecordVersion);

// Shared by both GPU enumerations: `further` picks the GPUs whose furtherEnumeration flag matches
// it. At most kMaxEnumeratedGpus handles are written, packed from handles[0].
DriverStatus Enumerate(DriverFunction function, bool further, PhysicalGpuHandle* handles,
                       std::uint32_t* count) {
    return Driver().CallWithoutGpu(InterfaceId(function), [&] {
        if (handles == nullptr || count == nullptr) {
            return status::kInvalidArgument;
        }
        // HandleOf takes the GPU's position in the machine's whole list, not its position among
        // the GPUs written out.
        const auto& gpus = Driver().Machine()->gpus;
        std::uint32_t found = 0;
        // Once the cap is reached, the remaining matching GPUs are left out without an error, and
        // *count reports only the handles written.
        for (std::size_t i = 0; i < gpus.size() && found < kMaxEnumeratedGpus; ++i) {
            if (gpus[i].furtherEnumeration == further) {
                handles[found++] = Driver().HandleOf(i);
            }
        }
        *count = found;
        // On a machine with no GPUs the primary enumeration returns the device-not-found status
        // with *count 0, while the further enumeration returns OK with 0. If GPUs exist but all
        // are "further", the primary list returns OK with 0.
        return gpus.empty() && !further ? status::kNvidiaDeviceNotFound : status::kOk;
    });
}

}  // namespace

namespace calls {

DriverStatus GetInterfaceVersionString(char* text64) {
    // The buffer must hold kDriverTextLength characters; only a null pointer is rejected.
    return Driver().CallWithoutGpu(InterfaceId(DriverFunction::GetInterfaceVersionString), [&] {
        if (text64 == nullptr) {
            return status::kInvalidArgument;
        }
        CopyText(Driver().Machine()->interfaceVersion, text64, kDriverTextLength);
        return status::kOk;
    });
}

DriverStatus EnumPhysicalGpus(PhysicalGpuHandle* handles64, std::uint32_t* count) {
    return Enumerate(DriverFunction::EnumPhysicalGpus, false, handles64, count);
}

DriverStatus EnumFurtherPhysicalGpus(PhysicalGpuHandle* handles64, std::uint32_t* count) {
    return Enumerate(DriverFunction::EnumFurtherPhysicalGpus, true, handles64, count);
}

DriverStatus EnumDisplayHandle(std::uint32_t index, DisplayHandle* display) {
    // An index past the last display returns the end-of-enumeration status and leaves *display
    // unwritten. Callers count up from 0 until they get that status.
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
    // The name comes from the static description, so it stays the same whatever the live model
    // does.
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
    // All four outputs must be non-null; if any is null, none of them is written.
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

DriverStatus GetDisplayDriverVersion(DisplayHandle display, DisplayDriverVersion* info) {
    // CallOnDisplay resolves the display to its GPU. The version and branch are machine-wide,
    // while the adapter name is that GPU's own.
    return Driver().CallOnDisplay(
        InterfaceId(DriverFunction::GetDisplayDriverVersion), display, [&](VirtualGpu& g, int) {
            return AnswerInto(info, kDisplayDriverVersionV1, [&](DisplayDriverVersion& answer) {
                const MachineDescription& machine = *Driver().Machine();
                answer.driverVersion = machine.driverVersion;
                CopyText(machine.driverBranch, answer.buildBranch, kDriverTextLength);
                CopyText(g.description->fullName, answer.adapterName, kDriverTextLength);
                return status::kOk;
            });
        });
}

DriverStatus GetMemoryInfo(DisplayHandle display, MemoryInfo* info) {
    // All five figures are copied from the description, so the "current available" value does not
    // follow the live model.
    return Driver().CallOnDisplay(
        InterfaceId(DriverFunction::GetMemoryInfo), display, [&](VirtualGpu& g, int) {
            return AnswerInto(info, kMemoryInfoV3, [&](MemoryInfo& answer) {
                const GpuDescription& gpu = *g.description;
                answer.dedicatedKb = gpu.dedicatedMemoryKb;
                answer.availableDedicatedKb = gpu.availableMemoryKb;
                answer.systemKb = gpu.systemMemoryKb;
                answer.sharedSystemKb = gpu.sharedMemoryKb;
                answer.currentAvailableDedicatedKb = gpu.currentAvailableMemoryKb;
                return status::kOk;
            });
        });
}

DriverStatus GetRamType(PhysicalGpuHandle gpu, std::uint32_t* ramType) {
    // The raw RAM-type value from the description is passed through without interpretation.
    return Driver().Call(InterfaceId(DriverFunction::GetRamType), gpu, [&](VirtualGpu& g, int) {
        if (ramType == nullptr) {
            return status::kInvalidArgument;
        }
        *ramType = g.description->ramType;
        return status::kOk;
    });
}

DriverStatus GetFbWidthAndLocation(PhysicalGpuHandle gpu, std::uint32_t* busWidth,
                                   std::uint32_t* location) {
    // Both outputs must be non-null; if either is null, neither is written.
    return Driver().Call(InterfaceId(DriverFunction::GetFbWidthAndLocation), gpu,
                         [&](VirtualGpu& g, int) {
                             if (busWidth == nullptr || location == nullptr) {
                                 return status::kInvalidArgument;
                             }
                             *busWidth = g.description->busWidth;
                             *location = g.description->busLocation;
                             return status::kOk;
                         });
}

// The record's selector picks nothing the virtual driver distinguishes: every selector answers
// the same record.
DriverStatus GetGpuInfoRecord(PhysicalGpuHandle gpu, std::uint32_t /*selector*/,
                              GpuInfoRecord* info) {
    return Driver().Call(InterfaceId(DriverFunction::GetGpuInfoRecord), gpu,
                         [&](VirtualGpu& g, int) {
                             // Only the core count is filled in here.
                             return AnswerInto(info, kGpuInfoRecordV1, [&](GpuInfoRecord& answer) {
                                 answer.coreCount = g.description->coreCount;
                                 return status::kOk;
                             });
                         });
}

}  // namespace calls
}  // namespace orvexa::vdriver
