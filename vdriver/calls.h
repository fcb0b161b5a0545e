// The driver functions the virtual driver answers, declared from the one list of driver functions
// so that each has exactly the driver's signature, and the helpers their bodies share. The answer
// table in entry.cpp names the ones that are implemented.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "gpu/driver_functions.h"
#include "vdriver/virtual_driver.h"

namespace orvexa::vdriver {

namespace calls {
#define ORVEXA_DECLARE_CALL(name, id, params, args) DriverStatus name params;
ORVEXA_DRIVER_CALLS(ORVEXA_DECLARE_CALL)
#undef ORVEXA_DECLARE_CALL
}  // namespace calls

// The entry point's table: interface id to the function answering it.
using Answers = std::map<std::uint32_t, void*>;

template <typename Fn>
void* AsAddress(Fn function) {
    return reinterpret_cast<void*>(function);
}

#define ORVEXA_ANSWER(name) \
    { InterfaceId(DriverFunction::name), AsAddress(&calls::name) }

// Each group of driver functions adds its answers (calls_power.cpp, calls_readings.cpp).
void AddPowerAnswers(Answers& answers);
void AddReadingAnswers(Answers& answers);
void AddClockAnswers(Answers& answers);      // calls_clocks.cpp
void AddFanCoolerAnswers(Answers& answers);  // calls_fancoolers.cpp

inline VirtualDriver& Driver() {
    return VirtualDriver::Get();
}

// Copies a driver text, cut to the buffer and always terminated.
void CopyText(const std::string& text, char* buffer, std::size_t capacity);

// A structure passed to the driver must be there (-5) and its version word must name exactly
// the size and version the function takes (-9).
template <typename T>
DriverStatus CheckStructure(const T* structure, std::uint32_t versionWord) {
    if (structure == nullptr) {
        return status::kInvalidArgument;
    }
    return structure->version == versionWord ? status::kOk : status::kIncompatibleStructVersion;
}

// Checks the caller's structure, then lets `fill` write a zeroed copy with the version word set;
// the caller's structure changes only when `fill` succeeds.
template <typename T, typename Fill>
DriverStatus AnswerInto(T* structure, std::uint32_t versionWord, Fill&& fill) {
    if (const DriverStatus checked = CheckStructure(structure, versionWord);
        checked != status::kOk) {
        return checked;
    }
    T answer{};
    answer.version = versionWord;
    const DriverStatus result = fill(answer);
    if (result == status::kOk) {
        *structure = answer;
    }
    return result;
}

template <typename T>
constexpr std::uint32_t VersionWord(std::uint32_t version) {
    return MakeStructVersion(sizeof(T), version);
}

}  // namespace orvexa::vdriver
