// What the main window shows about the selected GPU: driver version, card name, memory, BIOS
// version with its search link, and one driver setting.
#pragma once

#include <cstdint>
#include <string>

#include "gpu/gpu_table.h"

namespace orvexa {

inline constexpr std::uint32_t kShownDriverSetting = 0x10834FEE;

struct IdentityDisplay {
    std::string driverVersion;  // "410.71"; empty when the driver did not tell
    std::string adapterName;
    std::string memoryMb;  // dedicated memory in MB, as text
    std::string biosVersion;
    std::string biosSearchLink;   // path on the maker's web server
    int driverSettingValue = -1;  // 0 to 255, -1 when it could not be read
};

IdentityDisplay ReadIdentityDisplay(GpuTable& table, GpuIndex gpu);

// 41071 → "410.71": the version number with a point before its last two digits.
std::string FormatDriverVersion(std::uint32_t version);

}  // namespace orvexa
