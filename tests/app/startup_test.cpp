// The window program's start-up: run modes, the run-at-logon entry and the sequence's outcomes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/run_at_logon.h"
#include "app/run_mode.h"
#include "app/startup.h"
#include "catalogue/multi_lang_supp.h"
#include "fake_autostart.h"
#include "fake_instance_lock.h"
#include "recording_prompt.h"

namespace orvexa {
namespace {

using test::RecordingPrompt;

// The whole text is compared without regard to case. Any other text, including a leading blank,
// trailing words, a prefix or the empty string, gives kRunModeByHand.
TEST(RunMode, TheWholeTextIsComparedWithoutCase) {
    const struct {
        std::string text;
        std::int32_t mode;
    } cases[] = {
        {"SysTray", kRunModeSysTray},
        {"systray", kRunModeSysTray},
        {"SYSTRAY", kRunModeSysTray},
        {"sYsTrAy", kRunModeSysTray},
        {"Normal", kRunModeNormal},
        {"minimize", kRunModeMinimize},
        {"OnlyApplySettings", kRunModeOnlyApplySettings},
        {"SysTray now", kRunModeByHand},
        {" SysTray", kRunModeByHand},
        {"SysTra", kRunModeByHand},
        {"", kRunModeByHand},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRunMode(c.text), c.mode) << '"' << c.text << '"';
    }
}

TEST(RunAtLogon, OnlyTheModesWithANameAreWritten) {
    test::FakeAutostart entry;
    // The by-hand and do-not-run modes write nothing and return false. A named mode writes the
    // program path, a blank and the mode's name.
    EXPECT_FALSE(WriteRunAtLogonEntry(entry, "/opt/orvexa/orvexa", kRunModeByHand));
    EXPECT_FALSE(WriteRunAtLogonEntry(entry, "/opt/orvexa/orvexa", kRunModeDoNotRun));
    EXPECT_EQ(entry.writes, 0);
    EXPECT_TRUE(WriteRunAtLogonEntry(entry, "/opt/orvexa/orvexa", kRunModeSysTray));
    EXPECT_EQ(entry.execLine, "/opt/orvexa/orvexa SysTray");
}

// The choice is the text after the last blank. A quoted path with blanks in it still works, and an
// unknown name is read as by-hand. With no blank, only a leading blank or no entry, the read fails
// and the choice keeps its prior 4.
TEST(RunAtLogon, TheTextAfterTheLastBlankIsTheStartupChoice) {
    const struct {
        std::optional<std::string> execLine;
        bool read;
        std::int32_t choice;
    } cases[] = {
        {"\"/home/a b/Orvexa Suite/orvexa\" Minimize", true, kRunModeMinimize},
        {"/opt/orvexa/orvexa SysTray", true, kRunModeSysTray},
        {"/opt/orvexa/orvexa Unknown", true, kRunModeByHand},
        {"/opt/orvexa/orvexa", false, 4},  // no blank: the choice keeps its default
        {" SysTray", false, 4},            // the only blank opens the text
        {std::nullopt, false, 4},          // no entry
    };
    for (const auto& c : cases) {
        test::FakeAutostart entry;
        entry.execLine = c.execLine;
        std::int32_t choice = 4;
        EXPECT_EQ(ReadRunAtLogonEntry(entry, choice), c.read) << c.execLine.value_or("(none)");
        EXPECT_EQ(choice, c.choice) << c.execLine.value_or("(none)");
    }
}

// The sequence with every facility recorded.
struct StartupRun {
    // Every service records into steps, reports or the fakes instead of acting. The autostart
    // entry exists from the start, so the test can see whether start-up deletes it.
    explicit StartupRun(platform::InstanceClaim claim) : lock(claim) {
        services.instanceLock = &lock;
        // Asking the first instance to show itself always succeeds here.
        services.askRunningInstanceToShow = [this] {
            steps.emplace_back("show first");
            return true;
        };
        services.prompt = &prompt;
        services.autostart = &autostart;
        services.initializeGpus = [this] {
            steps.emplace_back("gpus");
            return gpuResult;
        };
        services.applyUserSettings = [this] { steps.emplace_back("apply settings"); };
        services.registerFonts = [this] {
            steps.emplace_back("fonts");
            return fontsRegistered;
        };
        services.report = [this](std::string_view line) { reports.emplace_back(line); };
        autostart.execLine = "/opt/orvexa/orvexa SysTray";
    }

    StartupResult Run(std::int32_t runMode) { return RunStartup(services, runMode); }

    test::FakeInstanceLock lock;
    RecordingPrompt prompt;
    test::FakeAutostart autostart;
    StartupServices services;
    InitializeResult gpuResult = InitializeResult::Ok;
    bool fontsRegistered = true;
    std::vector<std::string> steps;
    std::vector<std::string> reports;
};

// Message text as the catalogue holds it, so the prompt checks compare against the real entries.
std::u16string Text(Entry entry) {
    return Catalogue().Text(entry);
}

// The first instance runs the GPUs, then the user settings, then the fonts, shows no prompt and
// opens the window.
TEST(Startup, TheFirstInstanceInitialisesRestoresAndRegistersFontsInOrder) {
    StartupRun run(platform::InstanceClaim::First);
    const StartupResult result = run.Run(kRunModeNormal);
    EXPECT_EQ(result.end, StartupEnd::OpenWindow);
    EXPECT_EQ(run.steps, (std::vector<std::string>{"gpus", "apply settings", "fonts"}));
    EXPECT_TRUE(run.prompt.shown.empty());
}

// A second start by the same user only asks the first instance to show itself and ends with code 0
// and no prompt.
TEST(Startup, ASecondStartBySameUserShowsTheFirstAndEndsQuietly) {
    StartupRun run(platform::InstanceClaim::HeldBySameUser);
    const StartupResult result = run.Run(kRunModeByHand);
    EXPECT_EQ(result.end, StartupEnd::SecondInstance);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(run.steps, (std::vector<std::string>{"show first"}));
    EXPECT_TRUE(run.prompt.shown.empty());
}

// An instance held by another user stops before any step, with one error prompt and a nonzero exit
// code.
TEST(Startup, AnotherUsersInstanceIsMessage61AndNothingElse) {
    StartupRun run(platform::InstanceClaim::HeldByOtherUser);
    const StartupResult result = run.Run(kRunModeByHand);
    EXPECT_EQ(result.end, StartupEnd::OtherUser);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(run.steps.empty());
    ASSERT_EQ(run.prompt.shown.size(), 1U);
    EXPECT_EQ(run.prompt.shown[0].text, Text(Entry::StartedByOtherUser));
    EXPECT_EQ(run.prompt.shown[0].icon, platform::PromptIcon::Error);
}

// When the lock cannot be taken, one report is made and start-up carries on to the window.
TEST(Startup, ALockThatCannotBeTakenIsReportedAndStartUpGoesOn) {
    StartupRun run(platform::InstanceClaim::Unavailable);
    EXPECT_EQ(run.Run(kRunModeByHand).end, StartupEnd::OpenWindow);
    EXPECT_EQ(run.reports.size(), 1U);
}

// A start by hand that fails on the driver shows one error, leaves the run-at-logon entry alone
// and stops after the GPU step.
TEST(Startup, ADriverFailureStartedByHandShowsMessage2Only) {
    StartupRun run(platform::InstanceClaim::First);
    run.gpuResult = InitializeResult::DriverFailure;
    const StartupResult result = run.Run(kRunModeByHand);
    EXPECT_EQ(result.end, StartupEnd::HardwareFailed);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(run.prompt.shown,
              (std::vector<RecordingPrompt::Shown>{
                  {Text(Entry::HardwareInitFailed), platform::PromptIcon::Error}}));
    EXPECT_EQ(run.autostart.deletes, 0);
    EXPECT_EQ(run.steps, (std::vector<std::string>{"gpus"}));
}

TEST(Startup, AFailedStartFromLogonAsksAboutTheNextLogonAndNoRemovesTheEntry) {
    // A start from logon that fails shows the failure and then asks about the next logon.
    // Answering no removes the entry; answering yes keeps it.
    for (const bool tryAgain : {false, true}) {
        StartupRun run(platform::InstanceClaim::First);
        run.gpuResult = InitializeResult::UnsupportedSystem;
        run.prompt.answers = {tryAgain};
        EXPECT_EQ(run.Run(kRunModeSysTray).end, StartupEnd::HardwareFailed);
        ASSERT_EQ(run.prompt.shown.size(), 2U);
        EXPECT_EQ(run.prompt.shown[0].text, Text(Entry::UnsupportedSystem));
        EXPECT_EQ(run.prompt.shown[1].text, Text(Entry::InitFailedRunAtNextReboot));
        EXPECT_EQ(run.autostart.execLine.has_value(), tryAgain);
    }
}

TEST(Startup, OnlyApplySettingsEndsBeforeTheFontsAndWithoutTheOptionTouchesNoGpu) {
    StartupRun restoring(platform::InstanceClaim::First);
    // OnlyApplySettings ends with code 0 before the fonts. With restoreUserSettings false, only
    // the GPU step is recorded and the settings are not applied.
    const StartupResult applied = restoring.Run(kRunModeOnlyApplySettings);
    EXPECT_EQ(applied.end, StartupEnd::SettingsApplied);
    EXPECT_EQ(applied.exitCode, 0);
    EXPECT_EQ(restoring.steps, (std::vector<std::string>{"gpus", "apply settings"}));

    StartupRun notRestoring(platform::InstanceClaim::First);
    notRestoring.services.restoreUserSettings = false;
    EXPECT_EQ(notRestoring.Run(kRunModeOnlyApplySettings).end, StartupEnd::SettingsApplied);
    EXPECT_EQ(notRestoring.steps, (std::vector<std::string>{"gpus"}));
}

TEST(Startup, AFontThatCannotBeAddedIsMessage3AndTheWindowStillOpens) {
    // A font failure shows one error prompt, but start-up still ends by opening the window.
    StartupRun run(platform::InstanceClaim::First);
    run.fontsRegistered = false;
    EXPECT_EQ(run.Run(kRunModeNormal).end, StartupEnd::OpenWindow);
    EXPECT_EQ(run.prompt.shown, (std::vector<RecordingPrompt::Shown>{
                                    {Text(Entry::AddFontFailed), platform::PromptIcon::Error}}));
}

}  // namespace
}  // namespace orvexa
