/*
 * Hands out driver-settings sessions and their base profiles as integers cast to pointers. The top
 * byte is a tag (0x0E for sessions, 0x0F for profiles) and the low 24 bits are the session number,
 * so Find can recover and check the number from the token alone. sessions_ holds the live numbers
 * and whether each one has loaded its settings. CheckReadable requires a live session, that
 * session's own profile token and an earlier Load. Once Destroy removes a number, that session's
 * tokens are refused as invalid handles.
 */
#include "vdriver/driver_settings.h"

namespace orvexa::vdriver {
namespace {

// Tokens, never dereferenced: a tag and the session's number.
constexpr std::uintptr_t kSessionTag = 0x0E000000;
constexpr std::uintptr_t kProfileTag = 0x0F000000;
constexpr std::uintptr_t kTagMask = 0xFF000000;
constexpr std::uintptr_t kNumberMask = 0x00FFFFFF;

std::uintptr_t Token(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

DriverSettingsSession DriverSettingsSessions::Create() {
    const std::uint32_t number = nextNumber_;
    // Wraps after 0xFFFFFF back to 1, so 0 is never handed out and each number fits the mask:
    // 0xFFFFFF % 0xFFFFFF + 1 = 1.
    nextNumber_ = static_cast<std::uint32_t>(nextNumber_ % kNumberMask) + 1;  // 1 to 0xFFFFFF
    sessions_[number] = Session{};
    // Handles are tokens the driver hands out and never dereferences.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<DriverSettingsSession>(kSessionTag | number);
}

DriverStatus DriverSettingsSessions::Find(DriverSettingsSession session,
                                          std::uint32_t& number) const {
    // A null token is an argument error, checked before any decoding.
    if (session == nullptr) {
        return status::kInvalidArgument;
    }
    const std::uintptr_t token = Token(session);
    // The number is written even when the check fails; callers use it only after kOk.
    number = static_cast<std::uint32_t>(token & kNumberMask);
    // Example: token 0x0E000007 is accepted only while session 7 is live, and the profile token
    // 0x0F000007 fails the tag check here.
    if ((token & kTagMask) != kSessionTag || !sessions_.contains(number)) {
        return status::kInvalidHandle;
    }
    return status::kOk;
}

DriverStatus DriverSettingsSessions::Load(DriverSettingsSession session) {
    std::uint32_t number = 0;
    const DriverStatus found = Find(session, number);
    if (found == status::kOk) {
        // Loading again changes nothing; the flag only ever goes from false to true.
        sessions_[number].loaded = true;
    }
    return found;
}

DriverStatus DriverSettingsSessions::BaseProfile(DriverSettingsSession session,
                                                 DriverSettingsProfile* profile) {
    std::uint32_t number = 0;
    // The session is checked before the output pointer, so a bad session combined with a null
    // profile reports the session's error.
    if (const DriverStatus found = Find(session, number); found != status::kOk) {
        return found;
    }
    if (profile == nullptr) {
        return status::kInvalidArgument;
    }
    // Handles are tokens the driver hands out and never dereferences.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    *profile = reinterpret_cast<DriverSettingsProfile>(kProfileTag | number);
    // The profile is derived rather than stored, so every call for the same session gives the same
    // token.
    return status::kOk;
}

DriverStatus DriverSettingsSessions::CheckReadable(DriverSettingsSession session,
                                                   DriverSettingsProfile profile) const {
    std::uint32_t number = 0;
    if (const DriverStatus found = Find(session, number); found != status::kOk) {
        return found;
    }
    if (profile == nullptr) {
        return status::kInvalidArgument;
    }
    if (Token(profile) != (kProfileTag | number)) {
        return status::kInvalidHandle;  // not this session's base profile
    }
    // A valid profile of a session that never loaded gives the general error, not an invalid
    // handle.
    return sessions_.at(number).loaded ? status::kOk : status::kError;
}

DriverStatus DriverSettingsSessions::Finish(DriverSettingsSession session) {
    std::uint32_t number = 0;
    // Only validates the token; the session's state is left as it is.
    return Find(session, number);
}

DriverStatus DriverSettingsSessions::Destroy(DriverSettingsSession session) {
    std::uint32_t number = 0;
    const DriverStatus found = Find(session, number);
    if (found == status::kOk) {
        sessions_.erase(number);
    }
    return found;
}

// Numbers go on counting, so a token from before the reset does not come back to life.
void DriverSettingsSessions::Clear() {
    sessions_.clear();
}

}  // namespace orvexa::vdriver
