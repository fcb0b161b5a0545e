/*
 * Runs the main window's table-driven timers, each tick calling the hook registered for its job,
 * and the hide and exit sequences. Hide hands the settings file to one background worker thread; a
 * request made while it runs replaces the pending one, so only the newest is carried out next.
 * Quit acts once: it stops the timers, removes the tray icon, stops the registered workers, waits
 * for the settings worker, hands the fans back, keeps the settings file on the calling thread,
 * switches the overlay off, releases the instance and ends the event loop.
 */
#include "app/main_dialog_logic.h"

#include <QTimer>
#include <string>
#include <utility>

namespace orvexa {
namespace {

// A linear search of kDialogTimers; null for an unknown id.
const DialogTimer* FindTimer(int id) {
    for (const DialogTimer& timer : kDialogTimers) {
        if (timer.id == id) {
            return &timer;
        }
    }
    return nullptr;
}

}  // namespace

MainDialogLogic::MainDialogLogic(MainDialogServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

// Waits for the worker to clear its running flag, then joins it; destroying a joinable std::thread
// would call std::terminate.
MainDialogLogic::~MainDialogLogic() {
    WaitForSettingsWorker();
    if (settingsWorker_.joinable()) {
        settingsWorker_.join();
    }
}

void MainDialogLogic::SetTimerHook(TimerJob job, std::function<void()> hook) {
    hooks_[job] = std::move(hook);
}

void MainDialogLogic::StartTimer(int id) {
    const DialogTimer* row = FindTimer(id);
    // A timer without a job would only wake the program up (ten times a second for timer 66)
    // while it sits in the tray.
    if (row == nullptr || row->job == TimerJob::None) {
        return;
    }
    // The first start of an id inserts a null slot and makes one QTimer, parented to this object;
    // a later start restarts that same timer.
    QTimer*& timer = timers_[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(row->periodMs);
}

void MainDialogLogic::StopTimers() {
    for (auto& [id, timer] : timers_) {
        timer->stop();
    }
}

std::optional<int> MainDialogLogic::ActivePeriodMs(int id) const {
    const auto found = timers_.find(id);
    // Never started, or stopped: no period.
    if (found == timers_.end() || !found->second->isActive()) {
        return std::nullopt;
    }
    return found->second->interval();
}

void MainDialogLogic::OnTimer(int id) {
    const DialogTimer* row = FindTimer(id);
    // The quitting check covers ticks that arrive after Quit() has stopped the timers.
    if (row == nullptr || quitting_) {
        return;
    }
    RunHook(row->job);
    // The status query is followed by the buttons' own job in the same tick.
    if (row->job == TimerJob::ControllerStatus) {
        RunHook(TimerJob::ControllerButtons);
    }
}

void MainDialogLogic::RunHook(TimerJob job) {
    // A job with no hook, or an empty one, does nothing.
    if (const auto hook = hooks_.find(job); hook != hooks_.end() && hook->second) {
        hook->second();
    }
}

void MainDialogLogic::AddWorkerStop(std::function<void()> stop) {
    workerStops_.push_back(std::move(stop));
}

void MainDialogLogic::SetOverlayOff(std::function<void()> off) {
    overlayOff_ = std::move(off);
}

void MainDialogLogic::Hide() {
    // The file is queued before the windows hide; the worker writes it off the interface thread.
    RequestSettingsFile(services_.restoreUserSettings() ? SettingsFileAction::Write
                                                        : SettingsFileAction::Delete);
    if (services_.view->TrayAvailable()) {
        services_.view->HideWindows();
    } else {
        // Nothing would bring a hidden window back.
        services_.view->MinimizeWindows();
    }
}

void MainDialogLogic::ShowMainWindow() {
    services_.view->ShowWindows();
}

void MainDialogLogic::Minimize() {
    services_.view->MinimizeWindows();
}

void MainDialogLogic::Quit() {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    StopTimers();
    services_.view->RemoveTrayIcon();
    for (const auto& stop : workerStops_) {
        stop();
    }
    // The exit keeps the file itself just below, so a hide request still running finishes first
    // and the exit's result is the one left on disk.
    WaitForSettingsWorker();
    // A fan the program drove goes back to the driver before anything else can go wrong.
    for (const ProgramDrivenFans::HandBack& handBack :
         services_.fans->HandBackAll(*services_.table)) {
        // A failed hand-back is reported and the loop goes on to the other GPUs.
        if (handBack.status != 0) {
            services_.report("orvexa: the fan of GPU " + std::to_string(handBack.gpu) +
                             " could not be put back into automatic mode (status " +
                             std::to_string(handBack.status) + ")");
        }
    }
    const SettingsFileAction action =
        services_.restoreUserSettings() ? SettingsFileAction::Write : SettingsFileAction::Delete;
    if (!services_.keepSettingsFile(action)) {
        services_.report(action == SettingsFileAction::Write
                             ? "orvexa: \"UserSettings.txt\" could not be written; the previous "
                               "file is kept"
                             : "orvexa: \"UserSettings.txt\" could not be deleted");
    }
    if (overlayOff_) {
        overlayOff_();
    }
    services_.releaseInstance();
    services_.endProcess(0);
}

void MainDialogLogic::RequestSettingsFile(SettingsFileAction action) {
    std::unique_lock lock(settingsMutex_);
    // While a worker runs, the request only replaces the pending one: Write then Delete during a
    // save leaves only Delete to run.
    if (settingsRunning_) {
        settingsPending_ = action;
        return;
    }
    settingsRunning_ = true;
    settingsPending_ = action;
    lock.unlock();
    // The previous worker has left its loop (it cleared the running flag last), so this join
    // does not wait on a save.
    if (settingsWorker_.joinable()) {
        settingsWorker_.join();
    }
    settingsWorker_ = std::thread([this] { RunSettingsWorker(); });
}

void MainDialogLogic::RunSettingsWorker() {
    std::unique_lock lock(settingsMutex_);
    // Each action is taken under the lock and carried out with it released, so new requests can be
    // queued during a slow save; the running flag is cleared under the same lock once nothing is
    // pending.
    while (settingsPending_.has_value()) {
        const SettingsFileAction action = *settingsPending_;
        settingsPending_.reset();
        lock.unlock();
        if (!services_.keepSettingsFile(action)) {
            services_.report("orvexa: \"UserSettings.txt\" could not be kept as the options say");
        }
        lock.lock();
    }
    settingsRunning_ = false;
    settingsIdle_.notify_all();
}

void MainDialogLogic::WaitForSettingsWorker() {
    std::unique_lock lock(settingsMutex_);
    // Returns at once when no worker is running.
    settingsIdle_.wait(lock, [this] { return !settingsRunning_; });
}

}  // namespace orvexa
