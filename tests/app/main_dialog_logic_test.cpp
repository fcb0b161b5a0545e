// The main window's decisions without a window: the timer table, hiding with the settings file
// kept as the option says, and the exit that hands the program's fans back to the driver.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_dialog_logic.h"
#include "gpu/fan_control.h"
#include "gpu_table_fixture.h"

namespace orvexa {
namespace {

// Records each view call by name and in order; tray decides what TrayAvailable answers.
class RecordingView final : public MainWindowView {
  public:
    void HideWindows() override { calls.emplace_back("hide"); }
    void ShowWindows() override { calls.emplace_back("show"); }
    void MinimizeWindows() override { calls.emplace_back("minimize"); }
    void RemoveTrayIcon() override { calls.emplace_back("remove tray icon"); }
    [[nodiscard]] bool TrayAvailable() const override { return tray; }
    bool tray = true;
    std::vector<std::string> calls;
};

class MainDialogLogicTest : public test::GpuTableFixture {
  protected:
    // Every service writes into a fixture record instead of acting, so each test can check what
    // happened and in what order.
    void SetUp() override {
        // Timers need the thread's event dispatcher.
        application_ = std::make_unique<QCoreApplication>(argc_, argv_.data());
        BuildTable(test::Shipped("demo"));
        services_.view = &view_;
        services_.table = &Table();
        services_.fans = &fans_;
        services_.restoreUserSettings = [this] { return restoreOption_; };
        // Returns keepSucceeds_, so a test can make the write or delete of the settings file fail.
        services_.keepSettingsFile = [this](SettingsFileAction action) {
            // Runs on the settings worker when hiding: only this thread-safe record is touched.
            actions_.push_back(action);
            settingsThreads_.push_back(std::this_thread::get_id());
            return keepSucceeds_;
        };
        services_.releaseInstance = [this] { steps_.emplace_back("release lock"); };
        // Stores the exit code instead of ending the process, so the test keeps running after
        // Quit.
        services_.endProcess = [this](int code) { exitCode_ = code; };
        services_.report = [this](std::string_view line) { reports_.emplace_back(line); };
    }

    int argc_ = 1;
    std::string name_ = "main_dialog_logic_test";
    std::array<char*, 2> argv_{name_.data(), nullptr};
    std::unique_ptr<QCoreApplication> application_;
    MainDialogServices services_;
    RecordingView view_;
    ProgramDrivenFans fans_;
    bool restoreOption_ = true;
    bool keepSucceeds_ = true;
    std::vector<SettingsFileAction> actions_;
    std::vector<std::thread::id> settingsThreads_;
    std::vector<std::string> steps_;
    std::vector<std::string> reports_;
    std::optional<int> exitCode_;
};

// Only four hooks are set. Of the eight ids, five run a hook in loop order (32 refresh, 200
// clocks, 122 buttons, then status and buttons again) and the other three run nothing.
TEST_F(MainDialogLogicTest, EachTimerRunsItsJobAndTheJoblessOnesDoNothing) {
    MainDialogLogic logic(services_);
    std::vector<std::string> ran;
    logic.SetTimerHook(TimerJob::Refresh, [&] { ran.emplace_back("refresh"); });
    logic.SetTimerHook(TimerJob::ClockReadouts, [&] { ran.emplace_back("clocks"); });
    logic.SetTimerHook(TimerJob::ControllerButtons, [&] { ran.emplace_back("buttons"); });
    logic.SetTimerHook(TimerJob::ControllerStatus, [&] { ran.emplace_back("status"); });
    for (const int id : {32, 200, 122, 66, 78, 80, 1006, 7}) {
        logic.OnTimer(id);
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"refresh", "clocks", "buttons", "status", "buttons"}));
}

TEST_F(MainDialogLogicTest, StartedTimersRunAtTheirPeriods) {
    MainDialogLogic logic(services_);
    // Starting every start-up timer sets the periods: 32 at 1100 ms, 122 at 500 ms, 200 at 900 ms.
    // Id 66 gets no period even though it is started, and 1006 stays off. After Quit no timer has
    // a period.
    for (const int id : kStartupTimers) {
        logic.StartTimer(id);
    }
    EXPECT_EQ(logic.ActivePeriodMs(32), 1100);
    EXPECT_EQ(logic.ActivePeriodMs(122), 500);
    EXPECT_EQ(logic.ActivePeriodMs(200), 900);
    EXPECT_EQ(logic.ActivePeriodMs(66), std::nullopt);    // no job: it would only wake the program
    EXPECT_EQ(logic.ActivePeriodMs(1006), std::nullopt);  // the controller page starts it
    logic.Quit();
    EXPECT_EQ(logic.ActivePeriodMs(32), std::nullopt);
}

TEST_F(MainDialogLogicTest, HidingKeepsOrDeletesTheSettingsFileOnAWorkerByTheOption) {
    // Both values of the option are tried: true keeps the file by writing it, false deletes it. In
    // each case exactly one call runs on a thread other than the test's, and the view is only
    // hidden.
    for (const bool option : {true, false}) {
        restoreOption_ = option;
        actions_.clear();
        settingsThreads_.clear();
        view_.calls.clear();
        MainDialogLogic logic(services_);
        logic.Hide();
        // The action and thread records are filled on the settings worker, so the test waits for
        // the worker before reading them.
        logic.WaitForSettingsWorker();
        EXPECT_EQ(actions_, std::vector<SettingsFileAction>{option ? SettingsFileAction::Write
                                                                   : SettingsFileAction::Delete});
        ASSERT_EQ(settingsThreads_.size(), 1U);
        EXPECT_NE(settingsThreads_[0], std::this_thread::get_id());
        EXPECT_EQ(view_.calls, std::vector<std::string>{"hide"});
    }
}

TEST_F(MainDialogLogicTest, WithoutATrayHidingMinimisesSoTheWindowCanComeBack) {
    // With no tray to come back from, hiding minimises the window instead of hiding it.
    view_.tray = false;
    MainDialogLogic logic(services_);
    logic.Hide();
    logic.WaitForSettingsWorker();
    EXPECT_EQ(view_.calls, std::vector<std::string>{"minimize"});
}

TEST_F(MainDialogLogicTest, QuitHandsTheProgramsFansBackSavesReleasesAndEndsOnce) {
    // GPU 0's fan is driven by the program at a fixed level; GPU 1's was set by the user.
    ASSERT_GE(Table().Count(), 2);
    // A return of 0 from these calls means success. GPU 0 is then marked as driven by the program,
    // and GPU 1 is not.
    ASSERT_EQ(SetFanLevel(Table(), 0, 70), 0);
    ASSERT_EQ(SetFanLevel(Table(), 1, 60), 0);
    fans_.MarkDriven(0);
    MainDialogLogic logic(services_);
    bool workerStopped = false;
    logic.AddWorkerStop([&] { workerStopped = true; });

    // Quit is called twice, yet every step happens once: one settings write, one tray removal, one
    // lock release and exit code 0.
    logic.Quit();
    logic.Quit();

    FanSetting first;
    FanSetting second;
    ASSERT_EQ(ReadFanSetting(Table(), 0, first), 0);
    ASSERT_EQ(ReadFanSetting(Table(), 1, second), 0);
    // Only the fan the program drove goes back to automatic and is no longer marked as driven; the
    // fan set by the user stays manual.
    EXPECT_EQ(first.mode, FanMode::Automatic);
    EXPECT_EQ(second.mode, FanMode::Manual);
    EXPECT_FALSE(fans_.Driven(0));
    EXPECT_TRUE(workerStopped);
    EXPECT_EQ(actions_, std::vector<SettingsFileAction>{SettingsFileAction::Write});
    EXPECT_EQ(view_.calls, std::vector<std::string>{"remove tray icon"});
    EXPECT_EQ(steps_, std::vector<std::string>{"release lock"});
    EXPECT_EQ(exitCode_, 0);
}

TEST_F(MainDialogLogicTest, ASettingsFileThatCannotBeWrittenAtQuitIsReported) {
    // When the settings write fails at quit, exactly one report names UserSettings.txt, and the
    // exit code is still 0.
    keepSucceeds_ = false;
    MainDialogLogic logic(services_);
    logic.Quit();
    ASSERT_EQ(reports_.size(), 1U);
    EXPECT_NE(reports_[0].find("UserSettings.txt"), std::string::npos);
    EXPECT_EQ(exitCode_, 0);
}

}  // namespace
}  // namespace orvexa
