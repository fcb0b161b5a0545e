/*
 * Changes the numeric password held in the registry from three text fields. The new password and
 * its confirmation must match, and the old one must equal the stored number written in decimal;
 * only then is the new one stored or, when it is empty, the admin privilege value deleted instead.
 * Every outcome but Changed shows a message through the prompt, and the returned PasswordChange
 * tells the caller which path was taken.
 */
#include "settings/password_change.h"

#include <string>

namespace orvexa::settings {
namespace {

// The old password is compared over at most this many characters.
constexpr std::size_t kComparedChars = 32;

std::string_view FieldText(std::string_view text) {
    // Each field is cut to the field length before any comparison, so characters typed beyond it
    // play no part.
    return text.substr(0, kPasswordFieldChars);
}

void Tell(platform::Prompt& prompt, const CMultiLangSupp& catalogue, Entry entry,
          platform::PromptIcon icon) {
    prompt.Message(catalogue.Text(entry), icon);
}

std::string StoredPasswordText(platform::Registry& registry, const OptionsBlock& options) {
    // Starts from the value in options; the result of the read is not checked.
    std::int32_t stored = options.IphonePassWord;
    (void)ReadOption(registry, "IphonePassWord", stored);
    return std::to_string(stored);
}

}  // namespace

// Reads leading digits only, stopping at the first other character: "0042ab" gives 42, "abc" gives
// 0, and anything above 2147483647 is held at that value. number never exceeds that limit before a
// multiply, so the 64-bit arithmetic cannot overflow.
std::int32_t PasswordNumber(std::string_view text) {
    std::int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10 + (c - '0');
        if (number > kInt32Max) {
            return kInt32Max;
        }
    }
    return static_cast<std::int32_t>(number);
}

PasswordChange ChangePassword(platform::Registry& registry, OptionsBlock& options,
                              const PasswordFields& fields, platform::Prompt& prompt,
                              const CMultiLangSupp& catalogue) {
    const std::string_view oldPassword = FieldText(fields.oldPassword);
    const std::string_view newPassword = FieldText(fields.newPassword);
    if (newPassword != FieldText(fields.confirmation)) {
        Tell(prompt, catalogue, Entry::PasswordsDiffer, platform::PromptIcon::Error);
        return PasswordChange::Mismatched;
    }
    const std::string stored = StoredPasswordText(registry, options);
    // The stored number is compared as its decimal text, so for a stored 42 the old password "42"
    // is accepted and "042" is refused.
    const bool accepted =
        std::string_view(stored).substr(0, kComparedChars) == oldPassword.substr(0, kComparedChars);
    if (!accepted) {
        Tell(prompt, catalogue, Entry::PasswordError, platform::PromptIcon::Error);
        return PasswordChange::Refused;
    }
    // An empty new password removes the admin privilege value; options.IphonePassWord and the
    // stored password are left as they are.
    if (newPassword.empty()) {
        (void)DeleteOption(registry, kAdminPrivilegeValue);
        Tell(prompt, catalogue, Entry::PleaseInputPassword, platform::PromptIcon::Information);
        return PasswordChange::Cleared;
    }
    // So a new password "0042" must later be entered as "42", the decimal text of what is stored.
    options.IphonePassWord = PasswordNumber(newPassword);
    (void)WriteOption(registry, "IphonePassWord", options.IphonePassWord);
    return PasswordChange::Changed;
}

}  // namespace orvexa::settings
