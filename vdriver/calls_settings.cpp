// Driver settings: sessions, their base profile and the settings read from it. The values come
// from the machine description's "driverSettings"; these calls take no GPU.
#include "vdriver/calls.h"

namespace orvexa::vdriver {
namespace {

// The caller's DriverSetting must match this version word. Every value found is answered as a
// DWORD setting.
constexpr std::uint32_t kDriverSettingV1 = VersionWord<DriverSetting>(kDriverSettingVersion);
constexpr std::uint32_t kDwordSettingType = 0;

}  // namespace

namespace calls {

// Creates a session in the driver's session table and writes its handle out. A null out pointer
// returns kInvalidArgument before any session is created.
DriverStatus DRS_CreateSession(DriverSettingsSession* session) {
    return Driver().CallWithoutGpu(InterfaceId(DriverFunction::DRS_CreateSession), [&] {
        if (session == nullptr) {
            return status::kInvalidArgument;
        }
        *session = Driver().SettingsSessions().Create();
        return status::kOk;
    });
}

// Load, BaseProfile, Finish and Destroy return the session table's own status to the caller
// unchanged.
DriverStatus DRS_LoadSettings(DriverSettingsSession session) {
    return Driver().CallWithoutGpu(InterfaceId(DriverFunction::DRS_LoadSettings),
                                   [&] { return Driver().SettingsSessions().Load(session); });
}

DriverStatus DRS_GetBaseProfile(DriverSettingsSession session, DriverSettingsProfile* profile) {
    return Driver().CallWithoutGpu(InterfaceId(DriverFunction::DRS_GetBaseProfile), [&] {
        return Driver().SettingsSessions().BaseProfile(session, profile);
    });
}

// Checks run in order: the session and profile must be readable, the structure must pass
// CheckStructure, and the id must exist in the machine's driverSettings. Each failure returns its
// own status before anything is written.
DriverStatus DRS_GetSetting(DriverSettingsSession session, DriverSettingsProfile profile,
                            std::uint32_t settingId, DriverSetting* setting) {
    return Driver().CallWithoutGpu(InterfaceId(DriverFunction::DRS_GetSetting), [&] {
        if (const DriverStatus readable =
                Driver().SettingsSessions().CheckReadable(session, profile);
            readable != status::kOk) {
            return readable;
        }
        if (const DriverStatus checked = CheckStructure(setting, kDriverSettingV1);
            checked != status::kOk) {
            return checked;
        }
        const auto& values = Driver().Machine()->driverSettings;
        const auto found = values.find(settingId);
        if (found == values.end()) {
            return status::kSettingNotFound;
        }
        // The current and predefined values are the same stored value, and the setting is flagged
        // as still at its predefined value.
        return AnswerInto(setting, kDriverSettingV1, [&](DriverSetting& answer) {
            answer.settingId = settingId;
            answer.settingType = kDwordSettingType;
            answer.isCurrentPredefined = 1;
            answer.isPredefinedValid = 1;
            answer.predefined.value = found->second;
            answer.current.value = found->second;
            return status::kOk;
        });
    });
}

DriverStatus DRS_Finish(DriverSettingsSession session) {
    return Driver().CallWithoutGpu(InterfaceId(DriverFunction::DRS_Finish),
                                   [&] { return Driver().SettingsSessions().Finish(session); });
}

DriverStatus DRS_DestroySession(DriverSettingsSession session) {
    return Driver().CallWithoutGpu(InterfaceId(DriverFunction::DRS_DestroySession),
                                   [&] { return Driver().SettingsSessions().Destroy(session); });
}

}  // namespace calls
}  // namespace orvexa::vdriver
