// Driver settings through the binding: a session, its loaded settings and base profile, and the
// values of the machine description's "driverSettings".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "bound_driver.h"

namespace orvexa {
namespace {

using ::testing::Each;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Checks the bound driver's settings-session calls on the "functions" test machine. Open() runs
// the order the reads need: create a session, load its settings, then take its base profile. The
// tests then read settings through that profile and check the status codes and the event record.
// The single DriverSetting is stamped with its version word in SetUp and reused by every read, so
// a test can see whether a refused read left it untouched.
class DriverSettings : public test::BoundDriverTest {
  protected:
    void SetUp() override {
        Bind(test::TestMachine("functions"));
        setting_->version = MakeStructVersion(sizeof(DriverSetting), 1);
    }
    // A session with its settings loaded and its base profile.
    void Open() {
        // An ASSERT that fails inside this void helper returns only from Open, not from the test
        // that called it.
        ASSERT_EQ(api_.DRS_CreateSession(&session_), status::kOk);
        ASSERT_EQ(api_.DRS_LoadSettings(session_), status::kOk);
        ASSERT_EQ(api_.DRS_GetBaseProfile(session_, &profile_), status::kOk);
    }

    DriverSettingsSession session_ = nullptr;
    DriverSettingsProfile profile_ = nullptr;
    std::unique_ptr<DriverSetting> setting_ = std::make_unique<DriverSetting>();
};

// The seven events are create, load, base profile, two reads, finish and destroy, so events[3] is
// the first DRS_GetSetting. None of them names a GPU.
TEST_F(DriverSettings, BaseProfileAnswersTheDescribedValuesWithoutAGpu) {
    Open();
    // Current and predefined values are both 3, which is why isCurrentPredefined is 1.
    ASSERT_EQ(api_.DRS_GetSetting(session_, profile_, 0x10834FEEu, setting_.get()), status::kOk);
    EXPECT_EQ(setting_->settingId, 0x10834FEEu);
    EXPECT_EQ(setting_->current.value, 3u);
    EXPECT_EQ(setting_->predefined.value, 3u);
    EXPECT_EQ(setting_->isCurrentPredefined, 1u);
    ASSERT_EQ(api_.DRS_GetSetting(session_, profile_, 0x00A879CFu, setting_.get()), status::kOk);
    EXPECT_EQ(setting_->current.value, 0x20u);
    EXPECT_EQ(api_.DRS_Finish(session_), status::kOk);
    EXPECT_EQ(api_.DRS_DestroySession(session_), status::kOk);

    const auto events = test::DriverEvents();
    ASSERT_EQ(events.size(), 7u);
    EXPECT_THAT(events, Each(HasSubstr(" gpu=- ")));
    EXPECT_EQ(events[3], "call 0x73bf8338 gpu=- status=0");
}

TEST_F(DriverSettings, SettingTheProfileLacksIsNotFoundAndLeavesTheStructure) {
    Open();
    // The preset id 0x5EED shows that a setting the profile lacks leaves the caller's structure
    // unwritten.
    setting_->settingId = 0x5EED;
    EXPECT_EQ(api_.DRS_GetSetting(session_, profile_, 0x12345678u, setting_.get()),
              status::kSettingNotFound);
    EXPECT_EQ(setting_->settingId, 0x5EEDu);
    EXPECT_THAT(test::DriverEvents().back(), EndsWith("status=-160"));
}

// Reading before DRS_LoadSettings gives the general error rather than setting-not-found.
TEST_F(DriverSettings, SettingsMustBeLoadedBeforeTheyAreRead) {
    ASSERT_EQ(api_.DRS_CreateSession(&session_), status::kOk);
    ASSERT_EQ(api_.DRS_GetBaseProfile(session_, &profile_), status::kOk);
    EXPECT_EQ(api_.DRS_GetSetting(session_, profile_, 0x10834FEEu, setting_.get()), status::kError);
}

// A profile from another session is an invalid handle, but a null profile is an invalid argument.
// Once a session is destroyed, every call on it is an invalid handle, including a second destroy,
// while the other session can still be destroyed.
TEST_F(DriverSettings, DestroyedSessionsAndForeignProfilesAreInvalidHandles) {
    Open();
    DriverSettingsSession other = nullptr;
    DriverSettingsProfile otherProfile = nullptr;
    ASSERT_EQ(api_.DRS_CreateSession(&other), status::kOk);
    ASSERT_EQ(api_.DRS_GetBaseProfile(other, &otherProfile), status::kOk);
    EXPECT_EQ(api_.DRS_GetSetting(session_, otherProfile, 0x10834FEEu, setting_.get()),
              status::kInvalidHandle);
    EXPECT_EQ(api_.DRS_GetSetting(session_, nullptr, 0x10834FEEu, setting_.get()),
              status::kInvalidArgument);

    ASSERT_EQ(api_.DRS_DestroySession(session_), status::kOk);
    EXPECT_EQ(api_.DRS_GetSetting(session_, profile_, 0x10834FEEu, setting_.get()),
              status::kInvalidHandle);
    EXPECT_EQ(api_.DRS_LoadSettings(session_), status::kInvalidHandle);
    EXPECT_EQ(api_.DRS_GetBaseProfile(session_, &profile_), status::kInvalidHandle);
    EXPECT_EQ(api_.DRS_Finish(session_), status::kInvalidHandle);
    EXPECT_EQ(api_.DRS_DestroySession(session_), status::kInvalidHandle);
    EXPECT_EQ(api_.DRS_Finish(nullptr), status::kInvalidArgument);
    EXPECT_EQ(api_.DRS_DestroySession(other), status::kOk);
}

}  // namespace
}  // namespace orvexa
