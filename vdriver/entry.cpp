// The virtual driver's entry point: the answer table from interface ids to the driver functions
// (in the calls_*.cpp files), the lifecycle functions and the call hooks. Each function has the
// arguments, statuses, structure versions and units of the display driver's own.
#include <algorithm>
#include <map>

#include "vdriver/calls.h"
#include "vdriver/control.h"

namespace orvexa::vdriver {

// Copies at most capacity - 1 characters and always terminates the result, so capacity must be at
// least 1. Example: "abcdef" with capacity 4 gives "abc".
void CopyText(const std::string& text, char* buffer, std::size_t capacity) {
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = '\0';
}

namespace {

// --- lifecycle and call hooks ----------------------------------------------------------------

DriverStatus Initialize() {
    // Both initialisation entry points share one implementation.
    return Driver().InitializeDriver();
}
DriverStatus InitializeEx() {
    return Driver().InitializeDriver();
}
DriverStatus UnloadEx(std::int32_t /*reserved*/) {
    // Each unload entry point passes its own interface id to UnloadDriver.
    return Driver().UnloadDriver(InterfaceId(DriverFunction::DriverUnloadEx));
}
DriverStatus Unload() {
    return Driver().UnloadDriver(InterfaceId(DriverFunction::DriverUnload));
}

// Writes the id and its bitwise complement into the caller's context, so AfterCallHook can
// recognise a context this hook filled for the same id. A null context is ignored.
void BeforeCallHook(std::uint32_t interfaceId, std::uint32_t* context) {
    if (context != nullptr) {
        context[0] = interfaceId;
        context[1] = ~interfaceId;
    }
}

void AfterCallHook(std::uint32_t interfaceId, const std::uint32_t* context, DriverStatus /*st*/) {
    // A pair counts only when both words still match: id 0x10 needs the context {0x10,
    // 0xFFFFFFEF}. A mismatched or null context counts nothing.
    if (context != nullptr && context[0] == interfaceId && context[1] == ~interfaceId) {
        Driver().CountHookPair();
    }
}

// --- the answer table ---------------------------------------------------------------------------

Answers BaseAnswers() {
    // Maps each interface id to its function's address. The lifecycle and hook entries are written
    // out by hand, and the rest come through ORVEXA_ANSWER.
    return Answers{
        {InterfaceId(DriverFunction::DriverInitialize), AsAddress(&Initialize)},
        {InterfaceId(DriverFunction::DriverInitializeEx), AsAddress(&InitializeEx)},
        {InterfaceId(DriverFunction::DriverUnloadEx), AsAddress(&UnloadEx)},
        {InterfaceId(DriverFunction::DriverUnload), AsAddress(&Unload)},
        {kBeforeCallHookId, AsAddress(&BeforeCallHook)},
        {kAfterCallHookId, AsAddress(&AfterCallHook)},
        // identity (calls_identity.cpp)
        ORVEXA_ANSWER(GetInterfaceVersionString),
        ORVEXA_ANSWER(EnumPhysicalGpus),
        ORVEXA_ANSWER(EnumFurtherPhysicalGpus),
        ORVEXA_ANSWER(EnumDisplayHandle),
        ORVEXA_ANSWER(GetFullName),
        ORVEXA_ANSWER(GetPciIdentifiers),
        ORVEXA_ANSWER(GetVbiosVersionString),
        ORVEXA_ANSWER(GetDisplayDriverVersion),
        ORVEXA_ANSWER(GetMemoryInfo),
        ORVEXA_ANSWER(GetRamType),
        ORVEXA_ANSWER(GetFbWidthAndLocation),
        ORVEXA_ANSWER(GetGpuInfoRecord),
        // clocks and sensors (calls_sensors.cpp)
        ORVEXA_ANSWER(GetPerfClockTable),
        ORVEXA_ANSWER(GetThermalSettings),
        ORVEXA_ANSWER(GetTachReading),
        // coolers (calls_coolers.cpp)
        ORVEXA_ANSWER(GetCoolerSettings),
        ORVEXA_ANSWER(SetCoolerLevels),
        ORVEXA_ANSWER(RestoreCoolerSettings),
        ORVEXA_ANSWER(GetFanCapability),
        ORVEXA_ANSWER(OnCardDeviceControl),
        // I2C (calls_i2c.cpp)
        ORVEXA_ANSWER(I2cRead),
        ORVEXA_ANSWER(I2cReadEx),
        ORVEXA_ANSWER(I2cWrite),
        ORVEXA_ANSWER(I2cWriteEx),
        // driver settings (calls_settings.cpp)
        ORVEXA_ANSWER(DRS_CreateSession),
        ORVEXA_ANSWER(DRS_LoadSettings),
        ORVEXA_ANSWER(DRS_GetBaseProfile),
        ORVEXA_ANSWER(DRS_GetSetting),
        ORVEXA_ANSWER(DRS_Finish),
        ORVEXA_ANSWER(DRS_DestroySession),
    };
}

const Answers& AllAnswers() {
    // Built once, on the first query, by merging the base table with the other groups' entries.
    // Under C++ rules for function-local statics, concurrent first calls still initialise it only
    // once.
    static const Answers answers = [] {
        Answers all = BaseAnswers();
        AddPowerAnswers(all);
        AddReadingAnswers(all);
        AddClockAnswers(all);
        AddFanCoolerAnswers(all);
        return all;
    }();
    return answers;
}

}  // namespace
}  // namespace orvexa::vdriver

extern "C" OVD_EXPORT void* nvapi_QueryInterface(std::uint32_t interfaceId) {
    using orvexa::vdriver::VirtualDriver;
    // Every query is counted, including hidden and unknown ids.
    VirtualDriver::Get().CountQuery(interfaceId);
    // A hidden id answers null even when the table has an entry for it.
    if (VirtualDriver::Get().IsHidden(interfaceId)) {
        return nullptr;
    }
    const auto& answers = orvexa::vdriver::AllAnswers();
    const auto found = answers.find(interfaceId);
    // Unknown ids answer null.
    return found == answers.end() ? nullptr : found->second;
}
