// The start-up sequence between the process start and the main window: one instance per machine,
// the GPU access layer with its two fatal outcomes, the early restore of the saved hardware
// settings, the apply-and-quit run mode, and the private fonts. The window program runs it with
// the real facilities; tests give it doubles.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "gpu/gpu_table.h"
#include "platform/autostart.h"
#include "platform/instance_lock.h"
#include "platform/prompt.h"

namespace orvexa {

struct StartupServices {
    platform::InstanceLock* instanceLock = nullptr;
    // A second start by the same user asks the running instance to show its window; false when
    // it did not answer.
    std::function<bool()> askRunningInstanceToShow;
    platform::Prompt* prompt = nullptr;
    platform::AutostartEntry* autostart = nullptr;
    std::function<InitializeResult()> initializeGpus;
    bool restoreUserSettings = true;  // the option "RestoreUserSettings"
    // Reads "UserSettings.txt" and applies it to the matching GPUs.
    std::function<void()> applyUserSettings;
    // False when a private font could not be added.
    std::function<bool()> registerFonts;
    // A line for whoever reads the program's standard error.
    std::function<void(std::string_view)> report;
};

enum class StartupEnd {
    OpenWindow,       // the first instance, ready for its window
    SecondInstance,   // the running instance was asked to show itself
    OtherUser,        // another user runs the program on this machine
    HardwareFailed,   // the driver or the system failed; the user was told
    SettingsApplied,  // run mode "OnlyApplySettings" is done
};

struct StartupResult {
    StartupEnd end = StartupEnd::OpenWindow;
    int exitCode = 0;
};

// Runs the sequence for the process's run mode (0 for a start by hand).
[[nodiscard]] StartupResult RunStartup(const StartupServices& services, std::int32_t runMode);

}  // namespace orvexa
