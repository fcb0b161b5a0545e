// Changing the phone remote-control password, as the password dialog does when its OK is
// pressed. The password is kept as a number in IphonePassWord and compared as its decimal text,
// so a new password loses its leading zeros and whatever follows its leading digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/multi_lang_supp.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "settings/registry_options.h"

namespace orvexa::settings {

// The dialog's edit fields hold at most this many characters.
inline constexpr std::size_t kPasswordFieldChars = 63;

struct PasswordFields {
    std::string oldPassword;
    std::string newPassword;
    std::string confirmation;
};

enum class PasswordChange {
    Changed,     // the new password is stored; the dialog closes
    Cleared,     // the old one was right and the new one empty: "Admin Privilege" was deleted
    Refused,     // the old password was wrong
    Mismatched,  // the new password and its confirmation differ
};

// The number a new password is stored as: its leading decimal digits (0 when it has none), at
// most the largest 32-bit number.
[[nodiscard]] std::int32_t PasswordNumber(std::string_view text);

// Checks and stores the change, telling the user through `prompt`; every outcome but Changed
// leaves the dialog open.
PasswordChange ChangePassword(platform::Registry& registry, OptionsBlock& options,
                              const PasswordFields& fields, platform::Prompt& prompt,
                              const CMultiLangSupp& catalogue);

}  // namespace orvexa::settings
