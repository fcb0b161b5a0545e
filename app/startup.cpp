#include "app/startup.h"

#include "app/run_mode.h"
#include "catalogue/entries.h"
#include "catalogue/multi_lang_supp.h"

namespace orvexa {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;

void Tell(const StartupServices& services, Entry entry) {
    services.prompt->Message(Catalogue().Text(entry), platform::PromptIcon::Error);
}

// False when this process must end here.
bool ClaimInstance(const StartupServices& services, StartupResult& result) {
    switch (services.instanceLock->Claim()) {
        case platform::InstanceClaim::First:
            return true;
        case platform::InstanceClaim::Unavailable:
            // Without the machine-wide lock the program still runs; a second copy would then
            // not be noticed, which the user is told about.
            services.report(
                "orvexa: the instance lock cannot be taken; a second start will not be noticed");
            return true;
        case platform::InstanceClaim::HeldByOtherUser:
            Tell(services, Entry::StartedByOtherUser);
            result = {StartupEnd::OtherUser, kExitFailure};
            return false;
        case platform::InstanceClaim::HeldBySameUser:
            break;
    }
    if (!services.askRunningInstanceToShow()) {
        services.report("orvexa: the running instance did not answer; it may still be starting");
    }
    result = {StartupEnd::SecondInstance, kExitOk};
    return false;
}

// A start from logon that fails asks whether to try again at the next logon; No removes the entry
// so the failure is not repeated at every logon.
void ReportHardwareFailure(const StartupServices& services, InitializeResult failure,
                           std::int32_t runMode) {
    Tell(services, failure == InitializeResult::UnsupportedSystem ? Entry::UnsupportedSystem
                                                                  : Entry::HardwareInitFailed);
    if (runMode == kRunModeByHand) {
        return;
    }
    if (!services.prompt->Question(Catalogue().Text(Entry::InitFailedRunAtNextReboot))) {
        if (!services.autostart->Delete()) {
            services.report("orvexa: the run-at-logon entry could not be removed");
        }
    }
}

}  // namespace

StartupResult RunStartup(const StartupServices& services, std::int32_t runMode) {
    StartupResult result;
    if (!ClaimInstance(services, result)) {
        return result;
    }
    const InitializeResult initialized = services.initializeGpus();
    if (initialized != InitializeResult::Ok) {
        ReportHardwareFailure(services, initialized, runMode);
        return {StartupEnd::HardwareFailed, kExitFailure};
    }
    if (services.restoreUserSettings) {
        services.applyUserSettings();
    }
    if (runMode == kRunModeOnlyApplySettings) {
        return {StartupEnd::SettingsApplied, kExitOk};
    }
    if (!services.registerFonts()) {
        Tell(services, Entry::AddFontFailed);
    }
    return result;
}

}  // namespace orvexa
