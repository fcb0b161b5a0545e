/*
 * ChangePassword is driven through a Dialog that holds a temporary registry, the options read from
 * it and a prompt that records each message. The stored password starts at 604817. The checks
 * cover how typed text becomes the stored number and how the confirmation and the old password are
 * checked, in that order. They also cover the prompt each outcome shows and that the stored value
 * is read again on each attempt.
 */
#include "settings/password_change.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "recording_prompt.h"
#include "registry_doubles.h"

namespace orvexa::settings {
namespace {

using platform::PromptIcon;
using test::RecordingPrompt;
using test::TemporaryRegistry;

const CMultiLangSupp& EnglishCatalogue() {
    // The lookup returns null for every name; the expected messages below are the English texts.
    static const CMultiLangSupp catalogue([](const char*) -> const char* { return nullptr; });
    return catalogue;
}

struct Dialog {
    TemporaryRegistry temporary;
    OptionsBlock options;
    RecordingPrompt prompt;

    // The options are read once, from a registry that holds nothing yet, so each test starts from
    // the defaults.
    Dialog() { ReadOptionsAtConstruction(temporary.Registry(), options); }

    PasswordChange Change(const std::string& oldPassword, const std::string& newPassword,
                          const std::optional<std::string>& confirmation = std::nullopt) {
        // With no confirmation given, it equals the new password, so only the mismatch cases pass
        // a third argument.
        const PasswordFields fields{oldPassword, newPassword, confirmation.value_or(newPassword)};
        return ChangePassword(temporary.Registry(), options, fields, prompt, EnglishCatalogue());
    }
    std::int32_t StoredPassword() {
        // It starts at -1, and the result of the read is ignored.
        std::int32_t stored = -1;
        (void)ReadOption(temporary.Registry(), "IphonePassWord", stored);
        return stored;
    }
};

TEST(PasswordNumber, LeadingDigitsOnly) {
    struct Case {
        const char* text;
        std::int32_t number;
    };
    // Only leading decimal digits count. A sign or a leading blank gives 0, "007" gives 7, and any
    // number past 2147483647 stops at 2147483647.
    const Case cases[] = {
        {"123456", 123456},
        {"007", 7},
        {"0000", 0},
        {"42abc", 42},
        {"abc42", 0},
        {"-5", 0},
        {" 5", 0},
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordNumber(c.text), c.number) << c.text;
    }
}

TEST(PasswordChange, ANewPasswordIsStoredAsItsNumber) {
    struct Case {
        const char* typed;
        std::int32_t stored;
        const char* acceptedLater;
        const char* refusedLater;
    };
    const Case cases[] = {
        {"00123", 123, "123", "00123"},
        {"77abc", 77, "77", "77abc"},
        {"xyz", 0, "0", "xyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Dialog dialog;
        ASSERT_EQ(dialog.Change("604817", c.typed), PasswordChange::Changed);
        // A successful change shows no prompt at all.
        EXPECT_TRUE(dialog.prompt.shown.empty());
        EXPECT_EQ(dialog.StoredPassword(), c.stored);
        EXPECT_EQ(dialog.options.IphonePassWord, c.stored);

        // The refused attempt runs first, while the stored value is still c.stored; the accepted
        // one then changes it to 1.
        EXPECT_EQ(dialog.Change(c.refusedLater, "1"), PasswordChange::Refused);
        EXPECT_EQ(dialog.Change(c.acceptedLater, "1"), PasswordChange::Changed);
    }
}

TEST(PasswordChange, RefusalsTellWhyAndStoreNothing) {
    struct Case {
        const char* what;
        const char* oldPassword;
        const char* newPassword;
        const char* confirmation;
        PasswordChange outcome;
        std::u16string message;
    };
    // The confirmation is checked before the old password, so "wrong" with two different new texts
    // still gives Mismatched. "0604817" is refused even though its number is 604817.
    const Case cases[] = {
        {"confirmation differs", "604817", "1111", "1112", PasswordChange::Mismatched,
         u"New password and confirmed password are different!"},
        {"differs before the old one is looked at", "wrong", "1111", "2222",
         PasswordChange::Mismatched, u"New password and confirmed password are different!"},
        {"wrong old password", "604818", "1111", "1111", PasswordChange::Refused,
         u"Password error!"},
        {"old password with leading zero", "0604817", "1111", "1111", PasswordChange::Refused,
         u"Password error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog dialog;
        EXPECT_EQ(dialog.Change(c.oldPassword, c.newPassword, c.confirmation), c.outcome);
        const std::vector<RecordingPrompt::Shown> expected{{c.message, PromptIcon::Error}};
        EXPECT_EQ(dialog.prompt.shown, expected);
        EXPECT_EQ(dialog.StoredPassword(), 604817);
    }
}

TEST(PasswordChange, AnEmptyNewPasswordDeletesAdminPrivilegeAndAsksAgain) {
    Dialog dialog;
    ASSERT_TRUE(WriteOption(dialog.temporary.Registry(), kAdminPrivilegeValue, 1));
    // An empty new password with the right old one deletes the Admin Privilege value, asks for a
    // password, and leaves the stored password at 604817.
    EXPECT_EQ(dialog.Change("604817", ""), PasswordChange::Cleared);
    const std::vector<RecordingPrompt::Shown> expected{
        {u"Please input password:", PromptIcon::Information}};
    EXPECT_EQ(dialog.prompt.shown, expected);
    std::int32_t admin = -1;
    EXPECT_FALSE(ReadOption(dialog.temporary.Registry(), kAdminPrivilegeValue, admin));
    EXPECT_EQ(dialog.StoredPassword(), 604817);
}

TEST(PasswordChange, FieldsHoldSixtyThreeCharactersAndTheStoredTextIsReadAfresh) {
    Dialog dialog;
    const std::string sixtyThree(63, '5');
    // The fields differ only past what they hold, so they agree.
    EXPECT_EQ(dialog.Change("604817", sixtyThree + "1", sixtyThree + "2"), PasswordChange::Changed);
    EXPECT_EQ(dialog.StoredPassword(), 2147483647);

    // Another program changed the stored password; the dialog compares with the stored one.
    ASSERT_TRUE(WriteOption(dialog.temporary.Registry(), "IphonePassWord", 99));
    EXPECT_EQ(dialog.Change("2147483647", "5"), PasswordChange::Refused);
    EXPECT_EQ(dialog.Change("99", "5"), PasswordChange::Changed);
}

}  // namespace
}  // namespace orvexa::settings
