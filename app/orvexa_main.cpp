// orvexa, the window program: one instance per machine, its run modes, the saved settings
// restored at start, the skinned main window with its tray icon, and an orderly exit that leaves
// the cards safe and the settings saved.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/alarm_dialog.h"
#include "app/cli/terminal_prompt.h"
#include "app/live_readouts.h"
#include "app/main_dialog.h"
#include "app/message_box_prompt.h"
#include "app/private_fonts.h"
#include "app/run_at_logon.h"
#include "app/run_mode.h"
#include "app/skin_style.h"
#include "app/startup.h"
#include "app/tray_menu.h"
#include "app/user_settings_file.h"
#include "catalogue/multi_lang_supp.h"
#include "fan/program_driven_fans.h"
#include "gpu/controller_test_results.h"
#include "gpu/diagnostics.h"
#include "gpu/driver_api.h"
#include "gpu/gpu_table.h"
#include "gpu/status.h"
#include "monitor/temperature_alarm.h"
#include "platform/autostart.h"
#include "platform/dynamic_library.h"
#include "platform/font_database.h"
#include "platform/instance_channel.h"
#include "platform/instance_lock.h"
#include "platform/process_runner.h"
#include "platform/registry.h"
#include "platform/shared_memory.h"
#include "platform/sleeper.h"
#include "platform/system_shutdown.h"
#include "platform/termination_signals.h"
#include "platform/tone.h"
#include "settings/registry_options.h"
#include "settings/user_settings_reader.h"

namespace {

using orvexa::GpuTable;

// Debug output is on when ORVEXA_DEBUG is set, non-empty and not exactly "0"; "00" or "false"
// still turn it on. The variable is read again on every call.
bool Debugging() {
    const char* debug = std::getenv("ORVEXA_DEBUG");
    return debug != nullptr && *debug != 0 && std::string_view(debug) != "0";
}

void Report(std::string_view line) {
    std::cerr << line << '\n';
}

void Debug(std::string_view line) {
    if (Debugging()) {
        Report(line);
    }
}

bool HasDisplay() {
    // Any one of the three variables being set and non-empty counts as a display, so a platform
    // chosen for Qt through QT_QPA_PLATFORM also lets the window program start.
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != 0) {
            return true;
        }
    }
    return false;
}

// The whole text after the program's name, as the run mode's comparison takes it.
std::string CommandLineText(int argc, char** argv) {
    std::string text;
    // Arguments are joined by single blanks. "orvexa SysTray" gives "SysTray", and "orvexa SysTray
    // now" gives "SysTray now", which ParseRunMode treats as a start by hand.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text += ' ';
        }
        text += argv[i];
    }
    return text;
}

// What lives from the start-up to the end of the process.
struct Program {
    std::int32_t runMode = orvexa::kRunModeByHand;
    bool display = false;
    // A QApplication when there is a display, otherwise a QCoreApplication; RunWindow uses it as a
    // QApplication.
    std::unique_ptr<QCoreApplication> application;
    std::unique_ptr<orvexa::platform::Prompt> prompt;
    orvexa::settings::OptionsBlock options;
    std::unique_ptr<orvexa::platform::InstanceLock> lock;
    std::unique_ptr<orvexa::platform::AutostartEntry> autostart;
    orvexa::GpuTableServices tableServices;
    // Made only in the start-up's initializeGpus step, so it can still be null after RunStartup;
    // main checks it before shutting the table down.
    std::unique_ptr<GpuTable> table;
    orvexa::settings::RestoredUserSettings restored;
    std::unique_ptr<orvexa::platform::FontDatabase> fontDatabase;
    // Holds a reference to fontDatabase, so it is declared after it and destroyed before it.
    std::unique_ptr<orvexa::PrivateFonts> fonts;
    orvexa::ProgramDrivenFans fans;
};

std::filesystem::path UserSettingsPath() {
    return std::filesystem::path(orvexa::platform::ProgramFolder()) / orvexa::kUserSettingsFileName;
}

// Hands the program's objects to the start-up as pointers and callbacks; orvexa::RunStartup
// decides which callbacks run and in what order. The lambdas capture program by reference, so
// Program must outlive the call.
orvexa::StartupResult RunStartup(Program& program) {
    orvexa::StartupServices services;
    services.instanceLock = program.lock.get();
    services.askRunningInstanceToShow = [] {
        return orvexa::platform::InstanceChannel::AskToShow(
            orvexa::platform::DefaultInstanceChannelName(), 2000);
    };
    services.prompt = program.prompt.get();
    services.autostart = program.autostart.get();
    // Identities are waited for only after a successful Initialize; any other result goes back to
    // the start-up without waiting.
    services.initializeGpus = [&program] {
        program.table = std::make_unique<GpuTable>(program.tableServices);
        const orvexa::InitializeResult result = program.table->Initialize();
        if (result == orvexa::InitializeResult::Ok) {
            program.table->WaitForIdentity();
        }
        return result;
    };
    // The option is copied as it is now, after main has filled it from ReadOptionsAtConstruction.
    services.restoreUserSettings = program.options.RestoreUserSettings;
    // Dereferences the table, so this step can only follow initializeGpus. A mismatch is logged
    // only under debugging.
    services.applyUserSettings = [&program] {
        if (!orvexa::settings::ReadAndApplyUserSettings(UserSettingsPath(), *program.table,
                                                        program.restored)) {
            Debug("orvexa: no saved settings matched these GPUs");
        }
    };
    // The font database is made before PrivateFonts, which keeps a reference to it. A failure is
    // always reported, not only under debugging, and false goes back to the start-up.
    services.registerFonts = [&program] {
        program.fontDatabase = orvexa::platform::MakeQtFontDatabase();
        program.fonts = std::make_unique<orvexa::PrivateFonts>(*program.fontDatabase);
        const orvexa::FontRegistrationResult registered =
            program.fonts->Register(QString::fromStdString(orvexa::platform::ProgramFolder()));
        if (registered.outcome != orvexa::FontRegistration::Registered) {
            Report("orvexa: the font file \"" + registered.failedFile.toStdString() +
                   "\" could not be added");
        }
        return registered.outcome == orvexa::FontRegistration::Registered;
    };
    services.report = Report;
    return orvexa::RunStartup(services, program.runMode);
}

// Builds the window and everything it calls into as locals of this frame, then runs the Qt event
// loop. All of them are destroyed only after exec returns, in reverse order of construction.
int RunWindow(Program& program) {
    auto* application = static_cast<QApplication*>(program.application.get());
    // The window can be hidden to the tray, so closing it must not end the loop; the program ends
    // through QCoreApplication::exit, which endProcess calls.
    application->setQuitOnLastWindowClosed(false);

    // Lives on this frame; keepSettingsFile captures it by reference, so it must outlive the
    // dialog.
    orvexa::UserSettingsFile settingsFile(UserSettingsPath(), *program.table,
                                          program.restored.shared);
    orvexa::MainDialogServices services;
    services.table = program.table.get();
    services.fans = &program.fans;
    // The option is read on each call, so a change made while the window runs is seen.
    services.restoreUserSettings = [&program] { return program.options.RestoreUserSettings; };
    services.keepSettingsFile = [&settingsFile](orvexa::SettingsFileAction action) {
        return settingsFile.Keep(action);
    };
    services.releaseInstance = [&program] { program.lock->Release(); };
    services.endProcess = [](int code) { QCoreApplication::exit(code); };
    services.report = Report;

    // Made before the window and gone after it: the window's timer and exit call into it.
    const std::unique_ptr<orvexa::platform::SharedMemoryProvider> sharedMemory =
        orvexa::platform::MakePosixSharedMemory();
    orvexa::LiveReadoutsServices readoutServices;
    readoutServices.table = program.table.get();
    readoutServices.fans = &program.fans;
    readoutServices.sharedMemory = sharedMemory.get();
    readoutServices.report = Report;
    // Declared before the dialog so it outlives it: AttachReadouts gives the dialog a pointer to
    // it.
    orvexa::LiveReadouts readouts(readoutServices, program.options);

    orvexa::CDemoTranslucentDlg outer(services, orvexa::ReadGpuTitles(*program.table),
                                      program.fonts.get());
    // A reference into outer, valid for as long as outer lives, which is until exec has returned.
    orvexa::CLumoraHDDlg& dialog = outer.MainDialog();
    dialog.AttachReadouts(&readouts);
    const std::unique_ptr<orvexa::platform::TonePlayer> tone =
        orvexa::platform::MakeSystemTonePlayer([] { QApplication::beep(); });
    const std::unique_ptr<orvexa::platform::SystemShutdown> shutdown =
        orvexa::platform::MakeLogindShutdown();
    orvexa::WindowAlarmView alarmView(
        &dialog, QString::fromStdU16String(orvexa::Catalogue().Text(orvexa::Entry::AppName)),
        [&dialog](std::uint32_t colorref) { dialog.SetAlarmLabelColour(colorref); });
    // tone and shutdown are declared before alarm, so both outlive it.
    orvexa::monitor::TemperatureAlarm alarm(orvexa::platform::SystemRegistry(), program.options,
                                            orvexa::Catalogue(), alarmView, *tone, *shutdown);
    dialog.AttachAlarm(&alarm);
    outer.show();
    dialog.Initialize(program.runMode);

    orvexa::platform::InstanceChannel channel(orvexa::platform::DefaultInstanceChannelName());
    // A failed listen is not fatal; only bringing the window to the front on a second start is
    // lost.
    if (!channel.Listen()) {
        Report("orvexa: a second start will not be able to bring this window to the front");
    }
    // With the dialog as the context object, the connection is dropped when the dialog is
    // destroyed.
    QObject::connect(&channel, &orvexa::platform::InstanceChannel::ShowRequested, &dialog,
                     [&dialog] {
                         Debug("orvexa: a second start asked for the window");
                         dialog.OnCommand(orvexa::kCommandMainWindow);
                     });

    // Every way out goes through the same exit: a termination signal, the session's end, and
    // the tray's Quit.
    orvexa::platform::TerminationSignals terminationSignals;
    if (!terminationSignals.Install()) {
        Report("orvexa: termination signals cannot be caught; use Quit to end the program");
    }
    QObject::connect(&terminationSignals, &orvexa::platform::TerminationSignals::Requested, &dialog,
                     [&dialog](int /*signal*/) { dialog.Logic().Quit(); });
    // commitDataRequest is emitted when the desktop session ends, so logging out goes through the
    // same Quit as the tray and signals.
    QObject::connect(application, &QGuiApplication::commitDataRequest, &dialog,
                     [&dialog](QSessionManager& /*manager*/) { dialog.Logic().Quit(); });
    QObject::connect(application, &QCoreApplication::aboutToQuit, &dialog,
                     [&dialog] { dialog.Logic().Quit(); });
    // Said once the event loop has turned, so the window has been drawn for the first time.
    QTimer::singleShot(0, &dialog, [] { Debug("orvexa: the main window is shown"); });
    // Returns the code given to QCoreApplication::exit, for example through endProcess; main then
    // returns it as the process's exit code.
    return QCoreApplication::exec();
}

}  // namespace

// The order of steps matters: the options are read before the autostart entry overwrites their
// startup choice, and the lock and table services are filled in before RunStartup uses them.
int main(int argc, char** argv) {
    Program program;
    // Parsed before QApplication is made, because Qt's constructor can remove its own options from
    // argc and argv.
    program.runMode = orvexa::ParseRunMode(CommandLineText(argc, argv));
    program.display = HasDisplay();
    // Applying the saved settings needs no window; everything else does.
    if (!program.display && program.runMode != orvexa::kRunModeOnlyApplySettings) {
        std::cerr << "orvexa: there is no display to open the window on (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set); run it on a desktop, or use orvexactl on a "
                     "headless machine\n";
        // Ends with code 1 before any Qt object exists.
        return 1;
    }
    if (program.display) {
        auto application = std::make_unique<QApplication>(argc, argv);
        orvexa::ApplySkinStyle(*application);
        program.application = std::move(application);
        // Without an owner widget the message boxes have no parent.
        program.prompt = std::make_unique<orvexa::MessageBoxPrompt>();
    } else {
        program.application = std::make_unique<QCoreApplication>(argc, argv);
        // With no display, questions are answered on standard input and asked on standard error.
        program.prompt = std::make_unique<orvexa::cli::TerminalPrompt>(std::cin, std::cerr);
    }
    QCoreApplication::setApplicationName(QStringLiteral("orvexa"));
    QGuiApplication::setDesktopFileName(QStringLiteral("orvexa"));
    // Relative file names ("UserSettings.txt", "Profile", the skin) are the program folder's.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // The text is written without an added newline, unlike Report, so callers end their own lines.
    orvexa::SetDiagnosticSink([](std::string_view text) {
        if (Debugging()) {
            std::cerr << text;
        }
    });

    orvexa::settings::ReadOptionsAtConstruction(orvexa::platform::SystemRegistry(),
                                                program.options);
    // The run mode from the command line overrides whatever the registry options held.
    program.options.runMode = program.runMode;
    program.autostart =
        orvexa::platform::MakeXdgAutostartEntry(orvexa::platform::DefaultConfigHome());
    // A missing or unreadable entry leaves the startup choice the registry gave.
    if (!orvexa::ReadRunAtLogonEntry(*program.autostart, program.options.startupChoice)) {
        Debug("orvexa: no run-at-logon entry; the startup choice keeps its default");
    }
    program.lock = orvexa::platform::MakeInstanceLock(orvexa::platform::DefaultInstanceLockFile());

    program.tableServices.api = &orvexa::DriverApi::Instance();
    program.tableServices.sleeper = &orvexa::platform::SystemSleeper();
    program.tableServices.processRunner = &orvexa::platform::SystemProcessRunner();
    program.tableServices.programFolder = orvexa::platform::ProgramFolder();
    program.tableServices.keptResultsFolder = orvexa::KeptResultsFolder().string();
    // Applying the saved settings and quitting touches no fan the settings do not name.
    program.tableServices.fanControllerTest = program.runMode == orvexa::kRunModeOnlyApplySettings
                                                  ? orvexa::FanControllerTest::UseKeptResult
                                                  : orvexa::FanControllerTest::Run;

    const orvexa::StartupResult started = RunStartup(program);
    int exitCode = started.exitCode;
    // Only an OpenWindow end runs the event loop; every other end keeps the start-up's exit code.
    if (started.end == orvexa::StartupEnd::OpenWindow) {
        exitCode = RunWindow(program);
    }
    // The table exists only if the start-up reached the GPU step; its identity thread is stopped
    // before the driver is unloaded.
    if (program.table) {
        program.table->StopIdentityThread();
        orvexa::IgnoreStatus(program.tableServices.api->Unload(),
                             "the process ends; the driver forgets it either way");
    }
    // Reached on every end of start-up and after the window's loop, after the driver has been
    // unloaded.
    program.lock->Release();
    return exitCode;
}
