// The one list of driver functions the program uses: name, 32-bit interface id, parameters and
// argument names. The binding's forwarding functions, its function cache and the virtual driver's
// answer table are all generated from this list.
#pragma once

#include <cstdint>

#include "driver_types.h"

namespace orvexa {

// clang-format off
// The binding itself calls these when it binds and unloads the library; they are not forwarded.
#define ORVEXA_DRIVER_LIFECYCLE_FUNCTIONS(X)                                                           \
    X(DriverInitialize,           0x0150E828u, (), ())                                                 \
    X(DriverInitializeEx,         0xAD298D3Fu, (), ())                                                 \
    X(DriverUnloadEx,             0xD7C61344u, (std::int32_t reserved), (reserved))                    \
    X(DriverUnload,               0xD22BDD7Eu, (), ())

// Every other driver function, each with one forwarding function in the binding.
#define ORVEXA_DRIVER_CALLS(X)                                                                         \
    X(GetInterfaceVersionString,  0x01053FA5u, (char* text64), (text64))                               \
    X(EnumPhysicalGpus,           0xE5AC921Fu, (PhysicalGpuHandle* handles64, std::uint32_t* count), (handles64, count)) \
    X(EnumFurtherPhysicalGpus,    0xD9930B07u, (PhysicalGpuHandle* handles64, std::uint32_t* count), (handles64, count)) \
    X(EnumDisplayHandle,          0x9ABDD40Du, (std::uint32_t index, DisplayHandle* display), (index, display)) \
    X(GetFullName,                0xCEEE8E9Fu, (PhysicalGpuHandle gpu, char* text64), (gpu, text64))   \
    X(GetPciIdentifiers,          0x2DDFB66Eu, (PhysicalGpuHandle gpu, std::uint32_t* deviceId, std::uint32_t* subsystemId, std::uint32_t* revisionId, std::uint32_t* extDeviceId), (gpu, deviceId, subsystemId, revisionId, extDeviceId)) \
    X(GetVbiosVersionString,      0xA561FD7Du, (PhysicalGpuHandle gpu, char* text64), (gpu, text64))  \
    X(GetDisplayDriverVersion,    0xF951A4D1u, (DisplayHandle display, DisplayDriverVersion* info), (display, info)) \
    X(GetMemoryInfo,              0x774AA982u, (DisplayHandle display, MemoryInfo* info), (display, info)) \
    X(GetRamType,                 0x57F7CAACu, (PhysicalGpuHandle gpu, std::uint32_t* ramType), (gpu, ramType)) \
    X(GetFbWidthAndLocation,      0x11104158u, (PhysicalGpuHandle gpu, std::uint32_t* busWidth, std::uint32_t* location), (gpu, busWidth, location)) \
    X(GetGpuInfoRecord,           0x4ECA2C10u, (PhysicalGpuHandle gpu, std::uint32_t selector, GpuInfoRecord* info), (gpu, selector, info)) \
    X(GetAllClockFrequencies,     0xDCB616C3u, (PhysicalGpuHandle gpu, AllClockFrequencies* info), (gpu, info)) \
    X(GetDynamicPstatesInfo,      0x60DED2EDu, (PhysicalGpuHandle gpu, DynamicPstatesInfo* info), (gpu, info)) \
    X(GetThermalSettings,         0xE3640A56u, (PhysicalGpuHandle gpu, std::int32_t sensorIndex, ThermalSettings* info), (gpu, sensorIndex, info)) \
    X(GetTachReading,             0x5F608315u, (PhysicalGpuHandle gpu, std::uint32_t* rpm), (gpu, rpm)) \
    X(GetVoltageRailStatus,       0x465F9BCFu, (PhysicalGpuHandle gpu, VoltageRailStatus* info), (gpu, info)) \
    X(GetVoltageDomainStatus,     0xC16C7E2Cu, (PhysicalGpuHandle gpu, VoltageDomainStatus* info), (gpu, info)) \
    X(GetCurrentPstate,           0x927DA4F6u, (PhysicalGpuHandle gpu, std::int32_t* pstate), (gpu, pstate)) \
    X(GetFanCapability,           0xE543C540u, (PhysicalGpuHandle gpu, FanCapability* info), (gpu, info)) \
    X(GetPstates20,               0x6FF81213u, (PhysicalGpuHandle gpu, PerfStates20Info* info), (gpu, info)) \
    X(SetPstates20,               0x0F4DAE6Bu, (PhysicalGpuHandle gpu, PerfStates20Info* info), (gpu, info)) \
    X(GetPerfClockTable,          0x1EA54A3Bu, (PhysicalGpuHandle gpu, std::uint32_t flags, PerfClockTable* table), (gpu, flags, table)) \
    X(SetPerfClockTable,          0x07BCF4ACu, (PhysicalGpuHandle gpu, std::uint32_t flags, PerfClockTable* table), (gpu, flags, table)) \
    X(GetPstateVoltageTable,      0xBA94C56Eu, (PhysicalGpuHandle gpu, PstateVoltageTable* table), (gpu, table)) \
    X(SetPstateVoltageTable,      0xCDF27911u, (PhysicalGpuHandle gpu, PstateVoltageTable* table), (gpu, table)) \
    X(PrepareVoltageTableWrite,   0x7E237D59u, (PhysicalGpuHandle gpu, VoltageTablePrepare* info), (gpu, info)) \
    X(GetPstateTable,             0x843C0256u, (PhysicalGpuHandle gpu, std::uint32_t first, std::uint32_t second), (gpu, first, second)) \
    X(GetVoltageList,             0x7D656244u, (PhysicalGpuHandle gpu, VoltageList* list), (gpu, list)) \
    X(GetClockLocks,              0xE440B867u, (PhysicalGpuHandle gpu, ClockLocks* locks), (gpu, locks)) \
    X(SetClockLocks,              0x39442CFBu, (PhysicalGpuHandle gpu, ClockLocks* locks), (gpu, locks)) \
    X(GetOverVoltagePercent,      0x9DF23CA1u, (PhysicalGpuHandle gpu, OverVoltagePercent* info), (gpu, info)) \
    X(SetOverVoltagePercent,      0xB9306D9Bu, (PhysicalGpuHandle gpu, OverVoltagePercent* info), (gpu, info)) \
    X(ClockClientClkDomainsGetInfo,   0x64B43A6Au, (PhysicalGpuHandle gpu, ClockClientDomainsInfo* info), (gpu, info)) \
    X(ClockClientClkVfPointsGetInfo,  0x507B4B59u, (PhysicalGpuHandle gpu, ClockClientVfPointsInfo* info), (gpu, info)) \
    X(ClockClientClkVfPointsGetControl, 0x23F1B133u, (PhysicalGpuHandle gpu, ClockClientVfPointsControl* control), (gpu, control)) \
    X(ClockClientClkVfPointsSetControl, 0x0733E009u, (PhysicalGpuHandle gpu, ClockClientVfPointsControl* control), (gpu, control)) \
    X(GetPowerTopologyInfo,       0xA4DFD3F2u, (PhysicalGpuHandle gpu, PowerTopologyInfo* info), (gpu, info)) \
    X(GetPowerTopologyStatus,     0xEDCF624Eu, (PhysicalGpuHandle gpu, PowerTopologyStatus* info), (gpu, info)) \
    X(GetPowerPoliciesInfo,       0x34206D86u, (PhysicalGpuHandle gpu, PowerPoliciesInfo* info), (gpu, info)) \
    X(GetPowerPoliciesStatus,     0x70916171u, (PhysicalGpuHandle gpu, PowerPoliciesStatus* info), (gpu, info)) \
    X(SetPowerPoliciesStatus,     0xAD95F5EDu, (PhysicalGpuHandle gpu, PowerPoliciesStatus* info), (gpu, info)) \
    X(GetThermalPoliciesInfo,     0x0D258BB5u, (PhysicalGpuHandle gpu, ThermalPoliciesInfo* info), (gpu, info)) \
    X(ClientThermalPoliciesGetStatus, 0xE9C425A1u, (PhysicalGpuHandle gpu, ThermalPoliciesStatus* info), (gpu, info)) \
    X(ClientThermalPoliciesSetStatus, 0x34C0B13Du, (PhysicalGpuHandle gpu, ThermalPoliciesStatus* info), (gpu, info)) \
    X(GetCoolerSettings,          0xDA141340u, (PhysicalGpuHandle gpu, std::uint32_t coolerIndex, CoolerSettings* info), (gpu, coolerIndex, info)) \
    X(SetCoolerLevels,            0x891FA0AEu, (PhysicalGpuHandle gpu, std::uint32_t coolerIndex, CoolerLevels* levels), (gpu, coolerIndex, levels)) \
    X(RestoreCoolerSettings,      0x8F6ED0FBu, (PhysicalGpuHandle gpu, const std::uint32_t* coolerList, std::uint32_t count), (gpu, coolerList, count)) \
    X(GetFanCoolersInfo,          0xFB85B01Eu, (PhysicalGpuHandle gpu, FanCoolersInfo* info), (gpu, info)) \
    X(GetFanCoolersStatus,        0x35AED5E8u, (PhysicalGpuHandle gpu, FanCoolersStatus* info), (gpu, info)) \
    X(GetFanCoolersControl,       0x814B209Fu, (PhysicalGpuHandle gpu, FanCoolersControl* control), (gpu, control)) \
    X(SetFanCoolersControl,       0xA58971A5u, (PhysicalGpuHandle gpu, FanCoolersControl* control), (gpu, control)) \
    X(OnCardDeviceControl,        0xF3B11E68u, (PhysicalGpuHandle gpu, DeviceControl* control), (gpu, control)) \
    X(I2cRead,                    0x2FDE12C5u, (PhysicalGpuHandle gpu, I2cTransfer* transfer), (gpu, transfer)) \
    X(I2cReadEx,                  0x4D7B0709u, (PhysicalGpuHandle gpu, I2cTransfer* transfer, std::uint32_t* unknown), (gpu, transfer, unknown)) \
    X(I2cWrite,                   0xE812EB07u, (PhysicalGpuHandle gpu, I2cTransfer* transfer), (gpu, transfer)) \
    X(I2cWriteEx,                 0x283AC65Au, (PhysicalGpuHandle gpu, I2cTransfer* transfer, std::uint32_t* unknown), (gpu, transfer, unknown)) \
    X(DISP_GetTiming,             0x175167E9u, (std::uint32_t displayId, TimingInput* input, DisplayTiming* timing), (displayId, input, timing)) \
    X(DISP_TryCustomDisplay,      0x1F7DB630u, (std::uint32_t* displayIds, std::uint32_t count, CustomDisplay* custom), (displayIds, count, custom)) \
    X(DISP_SaveCustomDisplay,     0x49882876u, (std::uint32_t* displayIds, std::uint32_t count, std::uint32_t isThisOutputIdOnly, std::uint32_t isThisMonitorIdOnly), (displayIds, count, isThisOutputIdOnly, isThisMonitorIdOnly)) \
    X(DISP_RevertCustomDisplayTrial, 0xCBBD40F0u, (std::uint32_t* displayIds, std::uint32_t count), (displayIds, count)) \
    X(DpAuxTransfer,              0x8EB56969u, (std::uint32_t displayId, DpAuxRequest* transfer, std::uint32_t size), (displayId, transfer, size)) \
    X(GetConnectedDisplayIds,     0x0078DBA2u, (PhysicalGpuHandle gpu, ConnectedDisplayId* entries, std::uint32_t* count, std::uint32_t flags), (gpu, entries, count, flags)) \
    X(GetDisplayIdInfo,           0xD2277E3Au, (PhysicalGpuHandle gpu, std::uint32_t displayId, DisplayIdInfo* info), (gpu, displayId, info)) \
    X(GetDisplayIdInfoEx,         0x8159E87Au, (std::uint32_t displayId, DisplayIdInfoEx* info), (displayId, info)) \
    X(GetAssociatedDisplayName,   0x22A78B05u, (DisplayHandle display, char* name256), (display, name256)) \
    X(GetDisplayIdByDisplayName,  0xAE457190u, (const char* name, std::uint32_t* displayId), (name, displayId)) \
    X(GetDisplayIdByDisplayNameEx, 0x35C29134u, (const char* name, std::uint32_t* displayId), (name, displayId)) \
    X(GetDisplayHandleValue,      0xEE1370CFu, (DisplayHandle display, std::uint32_t* value), (display, value)) \
    X(GetDefaultOutput,           0xD995937Eu, (std::uint32_t displayId, std::uint32_t* outputId), (displayId, outputId)) \
    X(CalculateBaseTiming,        0xAFC4833Eu, (std::uint32_t width, std::uint32_t height, std::uint32_t refreshHz, std::uint32_t flags, std::uint32_t type, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e, DisplayTiming* timing), (width, height, refreshHz, flags, type, a, b, c, d, e, timing)) \
    X(TryCustomDisplayOnHandle,   0xBF6C1762u, (DisplayHandle display, std::uint32_t outputId, CustomDisplay* custom, std::uint32_t a, std::uint32_t b), (display, outputId, custom, a, b)) \
    X(SaveCustomDisplayOnHandle,  0xA9062C78u, (DisplayHandle display, std::uint32_t a, std::uint32_t b), (display, a, b)) \
    X(GetTimingList,              0xDC27D5D4u, (DisplayHandle display, DisplayTimingEntry* entries, std::uint32_t* count), (display, entries, count)) \
    X(DisplayQueryA,              0x18919887u, (DisplayHandle display, DisplayQuery* query), (display, query)) \
    X(DisplayQueryB,              0x20DE9260u, (DisplayHandle display, DisplayQuery* query), (display, query)) \
    X(DisplayQueryC,              0x63F9799Eu, (DisplayHandle display, DisplayQuery* query), (display, query)) \
    X(DRS_CreateSession,          0x0694D52Eu, (DriverSettingsSession* session), (session))            \
    X(DRS_LoadSettings,           0x375DBD6Bu, (DriverSettingsSession session), (session))             \
    X(DRS_GetBaseProfile,         0xDA8466A0u, (DriverSettingsSession session, DriverSettingsProfile* profile), (session, profile)) \
    X(DRS_GetSetting,             0x73BF8338u, (DriverSettingsSession session, DriverSettingsProfile profile, std::uint32_t settingId, DriverSetting* setting), (session, profile, settingId, setting)) \
    X(DRS_Finish,                 0xFCBC7E14u, (DriverSettingsSession session), (session))             \
    X(DRS_DestroySession,         0xDAD9CFF8u, (DriverSettingsSession session), (session))

// Lifecycle entries expand first, so every table generated from this macro numbers them 0 to 3 and
// the forwarded calls after them: DriverInitialize 0, DriverInitializeEx 1, DriverUnloadEx 2,
// DriverUnload 3, GetInterfaceVersionString 4, EnumPhysicalGpus 5, and so on. The enum and the id
// array below both expand this same macro in the same order, so they stay in step however the list
// is edited. Adding, removing or moving an entry shifts the positions of all later entries. The
// binding's forwarding declarations expand ORVEXA_DRIVER_CALLS alone, which is why the four
// lifecycle functions get a pointer type, an enum value and an id here but no forwarding function.
#define ORVEXA_DRIVER_FUNCTIONS(X) ORVEXA_DRIVER_LIFECYCLE_FUNCTIONS(X) ORVEXA_DRIVER_CALLS(X)
// clang-format on

// Ids the entry point answers for the optional call hooks (obtained at bind time, not forwarded).
inline constexpr std::uint32_t kBeforeCallHookId = 0x33C7358Cu;
// Both hook ids sit outside ORVEXA_DRIVER_FUNCTIONS, so neither gets a DriverFunction value, a
// Driver…Fn type or an element in kDriverFunctionIds, and InterfaceId can never return them. Their
// pointer types are declared by hand below. The before-call hook receives a writable two-word
// context, and the after-call hook receives the same two words as const together with the call's
// DriverStatus.
inline constexpr std::uint32_t kAfterCallHookId = 0x593E8644u;

// The entry point every driver library exports.
inline constexpr const char* kQueryInterfaceSymbol = "nvapi_QueryInterface";
using QueryInterfaceFn = void* (*)(std::uint32_t interfaceId);
using BeforeCallHookFn = void (*)(std::uint32_t interfaceId, std::uint32_t* contextTwoWords);
using AfterCallHookFn = void (*)(std::uint32_t interfaceId, const std::uint32_t* contextTwoWords,
                                 DriverStatus status);

// Function pointer types, one per driver function: Driver<Name>Fn.
#define ORVEXA_DECLARE_FN_TYPE(name, id, params, args) \
    using Driver##name##Fn = DriverStatus(*) params;
// Each entry's parenthesised parameter list is pasted straight after the pointer declarator, so
// every list entry must give its params with their parentheses. For example, GetTachReading
// becomes `using DriverGetTachReadingFn = DriverStatus(*)(PhysicalGpuHandle gpu, std::uint32_t*
// rpm);`, and the empty `()` of DriverInitialize yields a pointer to a function taking no
// arguments. Lifecycle functions get types too, since they appear in the combined list.
ORVEXA_DRIVER_FUNCTIONS(ORVEXA_DECLARE_FN_TYPE)
#undef ORVEXA_DECLARE_FN_TYPE

// Position of each function in the list: its fixed entry in the binding's function cache.
enum class DriverFunction : std::uint16_t {
// Each entry expands to its bare name and a comma, so the enumerators take consecutive values from
// 0 in list order. The last entry's trailing comma is what lets Count follow directly.
#define ORVEXA_DECLARE_FN_ENUM(name, id, params, args) name,
    // Count therefore equals the number of list entries, lifecycle functions included. The
    // uint16_t base caps that at 65535, and driver_api.h separately asserts that Count fits the
    // binding's 661 fixed cache entries. A new list entry thus takes a cache position without any
    // edit to the binding.
    ORVEXA_DRIVER_FUNCTIONS(ORVEXA_DECLARE_FN_ENUM)
#undef ORVEXA_DECLARE_FN_ENUM
        Count
};

// The array has no explicit bound. Its length is the number of list entries, which is the same as
// DriverFunction::Count, and element i is the id of the enumerator with value i. For example,
// element 5 is 0xE5AC921F, the id of EnumPhysicalGpus, and element 0 is 0x0150E828, the id of
// DriverInitialize. Because it is inline constexpr, every translation unit shares one definition,
// and lookups can be folded at compile time.
inline constexpr std::uint32_t kDriverFunctionIds[] = {
#define ORVEXA_DECLARE_FN_ID(name, id, params, args) id,
    ORVEXA_DRIVER_FUNCTIONS(ORVEXA_DECLARE_FN_ID)
#undef ORVEXA_DECLARE_FN_ID
};

// Maps a function's cache position to the 32-bit id that a QueryInterfaceFn takes. Being
// constexpr, a call with a constant argument such as InterfaceId(DriverFunction::GetRamType)
// yields 0x57F7CAAC at compile time. The argument must be a real list entry and never Count.
// Count's value is one past the array's last element, which makes a constant-evaluated call
// ill-formed and a run-time call undefined.
constexpr std::uint32_t InterfaceId(DriverFunction function) {
    // The enum value is used directly as the array index after widening to size_t, with no range
    // check. The result is correct only because the enum and the array are generated from the same
    // expansion in the same order.
    return kDriverFunctionIds[static_cast<std::size_t>(function)];
}

}  // namespace orvexa
