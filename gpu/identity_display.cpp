/*
 * Gathers what the main window shows for one GPU from driver queries, the table's BIOS text and
 * one driver setting. Each query fills its own fields only when it succeeds. A failed query leaves
 * those fields empty, or -1 for the setting, while the other fields are still filled.
 */
#include "gpu/identity_display.h"

#include "gpu/driver_struct.h"
#include "gpu/status.h"

#include <cstring>
#include <memory>

namespace orvexa {
namespace {

// Opens a settings session, loads the settings, takes the base profile and reads one setting. Any
// failed step, or a value above 255, gives -1. Once the session exists, it is finished and
// destroyed whatever the outcome.
int ReadDriverSetting(DriverApi& api, std::uint32_t settingId) {
    DriverSettingsSession session = nullptr;
    if (api.DRS_CreateSession(&session) != status::kOk) {
        return -1;
    }
    int value = -1;
    DriverSettingsProfile profile = nullptr;
    auto setting = NewDriverStruct<DriverSetting>(kDriverSettingVersion);
    if (api.DRS_LoadSettings(session) == status::kOk &&
        api.DRS_GetBaseProfile(session, &profile) == status::kOk &&
        api.DRS_GetSetting(session, profile, settingId, setting.get()) == status::kOk &&
        setting->current.value <= 255) {
        value = static_cast<int>(setting->current.value);
    }
    IgnoreStatus(api.DRS_Finish(session),
                 "a session that cannot be closed holds nothing the program reads again");
    IgnoreStatus(api.DRS_DestroySession(session),
                 "a session that cannot be closed holds nothing the program reads again");
    return value;
}

}  // namespace

std::string FormatDriverVersion(std::uint32_t version) {
    std::string digits = std::to_string(version);
    // Pads to three digits so a point can always go before the last two: 7 becomes "007" and then
    // "0.07".
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    digits.insert(digits.size() - 2, ".");
    return digits;
}

IdentityDisplay ReadIdentityDisplay(GpuTable& table, GpuIndex gpu) {
    IdentityDisplay shown;
    DriverApi& api = table.Api();
    const GpuRecord& record = table.Record(gpu);
    auto driver = NewDriverStruct<DisplayDriverVersion>(kDisplayDriverVersionVersion);
    if (api.GetDisplayDriverVersion(record.display, driver.get()) == status::kOk) {
        // Forces a terminator into the last byte, so the copy below stops inside the buffer even
        // when the driver filled it completely.
        driver->adapterName[kDriverTextLength - 1] = '\0';
        shown.driverVersion = FormatDriverVersion(driver->driverVersion);
        shown.adapterName = driver->adapterName;
    }
    auto memory = NewDriverStruct<MemoryInfo>(kMemoryInfoVersion);
    if (api.GetMemoryInfo(record.display, memory.get()) == status::kOk) {
        // Converts kilobytes to whole megabytes by dropping the low ten bits: 8388608 KB gives
        // 8192.
        shown.memoryMb = std::to_string(memory->dedicatedKb >> 10);
    }
    shown.biosVersion = table.BiosVersionText(gpu);
    shown.biosSearchLink = "/Search.aspx?Type=Bios&ID=" + record.deviceIdText;
    shown.driverSettingValue = ReadDriverSetting(api, kShownDriverSetting);
    return shown;
}

}  // namespace orvexa
