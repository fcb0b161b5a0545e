// What the main window decides, apart from its widgets: its timers and the job of each tick,
// hiding to the tray and showing again, and the exit sequence that leaves the cards safe and the
// settings saved. The window draws and forwards input; tests drive this without a display.
#pragma once

#include <QObject>
#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "fan/program_driven_fans.h"
#include "gpu/gpu_table.h"

class QTimer;

namespace orvexa {

// The main dialog's timers. A job that belongs to a page not built yet dispatches to a hook that
// stays empty until that page fills it.
enum class TimerJob {
    None,
    Refresh,                // the periodic refresh of every readout
    ControllerButtons,      // the on-board controller buttons follow the controller busy flag
    ClockReadouts,          // clock and digit readouts, the LED load step and the panel feed
    ControllerTemperature,  // the on-board controller's temperature feed
    ControllerStatus,       // the on-board controller's status query, then the buttons' job
};

struct DialogTimer {
    int id;
    int periodMs;
    TimerJob job;
};

inline constexpr std::array<DialogTimer, 8> kDialogTimers{{
    {32, 1100, TimerJob::Refresh},
    {78, 1300, TimerJob::None},
    {80, 1000, TimerJob::None},
    {122, 500, TimerJob::ControllerButtons},
    {66, 100, TimerJob::None},
    {200, 900, TimerJob::ClockReadouts},
    {1005, 1000, TimerJob::ControllerTemperature},
    {1006, 20, TimerJob::ControllerStatus},
}};

// The initialisation starts these, in this order, at its steps; 1005 and 1006 belong to the
// on-board controller.
inline constexpr std::array<int, 6> kStartupTimers{32, 78, 80, 122, 66, 200};

// What the logic asks of the window.
class MainWindowView {
  public:
    virtual ~MainWindowView() = default;
    virtual void HideWindows() = 0;
    virtual void ShowWindows() = 0;
    virtual void MinimizeWindows() = 0;
    virtual void RemoveTrayIcon() = 0;
    [[nodiscard]] virtual bool TrayAvailable() const = 0;
};

// What "UserSettings.txt" gets when the program hides or quits, by the option
// "RestoreUserSettings".
enum class SettingsFileAction { Write, Delete };

struct MainDialogServices {
    MainWindowView* view = nullptr;
    GpuTable* table = nullptr;
    ProgramDrivenFans* fans = nullptr;
    // The option "RestoreUserSettings" as it stands now (the settings dialog changes it).
    std::function<bool()> restoreUserSettings;
    // Writes the file from the hardware's live state, or deletes it; false on failure. Runs on
    // the settings worker when hiding, on the interface thread at the exit.
    std::function<bool(SettingsFileAction)> keepSettingsFile;
    std::function<void()> releaseInstance;
    // Ends the event loop with the exit code.
    std::function<void(int)> endProcess;
    std::function<void(std::string_view)> report;
};

class MainDialogLogic : public QObject {
    Q_OBJECT

  public:
    explicit MainDialogLogic(MainDialogServices services, QObject* parent = nullptr);
    ~MainDialogLogic() override;
    MainDialogLogic(const MainDialogLogic&) = delete;
    MainDialogLogic& operator=(const MainDialogLogic&) = delete;

    void SetTimerHook(TimerJob job, std::function<void()> hook);
    // Starts the timer of the table with this id at its period; an unknown id, and a timer that
    // has no job, are ignored.
    void StartTimer(int id);
    void StopTimers();
    [[nodiscard]] std::optional<int> ActivePeriodMs(int id) const;
    void OnTimer(int id);

    // Workers of later pages register how to stop them; the exit stops each before the fans
    // and the settings are dealt with.
    void AddWorkerStop(std::function<void()> stop);
    // The on-screen displays are switched off as the program ends.
    void SetOverlayOff(std::function<void()> off);

    // The hide button: keeps or deletes the settings file by the option, then hides the windows
    // (minimises them where there is no tray to bring them back from).
    void Hide();
    void ShowMainWindow();
    void Minimize();
    // The exit sequence; every exit path (Quit, the session's end, a termination signal) comes
    // here, and only the first call does anything.
    void Quit();
    [[nodiscard]] bool Quitting() const { return quitting_; }

    // A line for whoever reads the program's standard error.
    void Report(std::string_view line) const { services_.report(line); }

    // Waits until the settings worker has nothing left to do (the exit, and tests).
    void WaitForSettingsWorker();

  private:
    void RunHook(TimerJob job);
    void RequestSettingsFile(SettingsFileAction action);
    void RunSettingsWorker();

    MainDialogServices services_;
    std::map<TimerJob, std::function<void()>> hooks_;
    std::map<int, QTimer*> timers_;
    std::vector<std::function<void()>> workerStops_;
    std::function<void()> overlayOff_;
    bool quitting_ = false;

    // The settings worker: one request waits while one runs; the newest request wins.
    std::mutex settingsMutex_;
    std::condition_variable settingsIdle_;
    bool settingsRunning_ = false;
    std::optional<SettingsFileAction> settingsPending_;
    std::thread settingsWorker_;
};

}  // namespace orvexa
