// The driver-settings sessions the virtual driver hands out. A session is an opaque token like the
// GPU handles; it must load the settings before any setting is read, and each session has one base
// profile, itself a token. The values come from the machine description's "driverSettings".
#pragma once

#include <cstdint>
#include <map>

#include "gpu/driver_types.h"

namespace orvexa::vdriver {

class DriverSettingsSessions {
  public:
    DriverSettingsSession Create();
    DriverStatus Load(DriverSettingsSession session);
    DriverStatus BaseProfile(DriverSettingsSession session, DriverSettingsProfile* profile);
    // Whether a setting may be read through `profile` of `session`: 0, or why not.
    [[nodiscard]] DriverStatus CheckReadable(DriverSettingsSession session,
                                             DriverSettingsProfile profile) const;
    DriverStatus Finish(DriverSettingsSession session);
    DriverStatus Destroy(DriverSettingsSession session);
    void Clear();

  private:
    struct Session {
        bool loaded = false;
    };

    // The session a token stands for: -5 for none, -8 for a token that is not a live session.
    [[nodiscard]] DriverStatus Find(DriverSettingsSession session, std::uint32_t& number) const;

    std::map<std::uint32_t, Session> sessions_;
    std::uint32_t nextNumber_ = 1;
};

}  // namespace orvexa::vdriver
