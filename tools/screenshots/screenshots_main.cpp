// orvexa-screenshots: draws the window program's windows on a virtual machine, with the offscreen
// platform, into PNG files, so the README shows what a user sees. It builds the windows exactly as
// orvexa does, without the instance lock, the tray or the saved settings.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <iostream>
#include <memory>
#include <string>

#include "app/about_box.h"
#include "app/live_readouts.h"
#include "app/main_dialog.h"
#include "app/private_fonts.h"
#include "app/run_mode.h"
#include "app/skin_style.h"
#include "app/tray_menu.h"
#include "gpu/driver_api.h"
#include "gpu/gpu_table.h"
#include "gpu/identity_display.h"
#include "gpu/status.h"
#include "platform/dynamic_library.h"
#include "platform/font_database.h"
#include "platform/process_runner.h"
#include "platform/sleeper.h"
#include "settings/registry_options.h"

namespace {

using orvexa::GpuTable;

// Joins the name onto the folder and writes a PNG. It prints the path on stdout on success, and on
// failure reports to stderr and returns false without stopping main.
bool Save(const QPixmap& picture, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (!picture.save(path, "PNG")) {
        std::cerr << "orvexa-screenshots: cannot write " << path.toStdString() << '\n';
        return false;
    }
    std::cout << path.toStdString() << '\n';
    return true;
}

// The event loop turns a few times so that posted layouts and paints have run.
void Settle() {
    // A fixed five turns, with no check that anything is still pending.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// The number of readout rounds asked for before the main window is grabbed.
constexpr int kRounds = 3;

// Counts as zero until the readouts exist, so the first comparison in WaitForRound has a baseline.
int RoundsSeen(const orvexa::LiveReadouts& readouts) {
    return readouts.HasReadouts() ? readouts.RoundsDelivered() : 0;
}

// The round runs on the reader thread and arrives through the event loop.
void WaitForRound(const orvexa::LiveReadouts& readouts, int before) {
    // Bounded at 500 turns, each processing events for up to 10 ms and then sleeping 2 ms. A round
    // that never arrives ends the wait after about 6 seconds, and the grab goes ahead either way.
    for (int i = 0; i < 500 && RoundsSeen(readouts) == before; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    orvexa::ApplySkinStyle(application);
    // The folder argument is required; a missing one exits with 2 after the usage line.
    if (argc < 2) {
        std::cerr << "usage: orvexa-screenshots FOLDER [SUFFIX]\n";
        return 2;
    }
    // Taken before the program folder becomes the current directory.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // The suffix goes before ".png" in every file name: with "_b" the files are main-window_b.png,
    // about_b.png and tray-menu_b.png.
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // The result of mkpath is not checked; a folder that cannot be made shows up later as failed
    // saves.
    QDir().mkpath(folder);
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    orvexa::GpuTableServices tableServices;
    tableServices.api = &orvexa::DriverApi::Instance();
    tableServices.sleeper = &orvexa::platform::SystemSleeper();
    tableServices.processRunner = &orvexa::platform::SystemProcessRunner();
    tableServices.programFolder = orvexa::platform::ProgramFolder();
    tableServices.fanControllerTest = orvexa::FanControllerTest::UseKeptResult;
    GpuTable table(tableServices);
    // Any result but Ok ends the tool with 1 before a window is built.
    if (table.Initialize() != orvexa::InitializeResult::Ok) {
        std::cerr << "orvexa-screenshots: the driver did not start (ORVEXA_DRIVER=virtual?)\n";
        return 1;
    }
    table.WaitForIdentity();
    const std::unique_ptr<orvexa::platform::FontDatabase> fontDatabase =
        orvexa::platform::MakeQtFontDatabase();
    orvexa::PrivateFonts fonts(*fontDatabase);
    // Missing fonts are only reported; the pictures are still drawn with whatever fonts Qt falls
    // back to.
    if (fonts.Register(QCoreApplication::applicationDirPath()).outcome !=
        orvexa::FontRegistration::Registered) {
        std::cerr << "orvexa-screenshots: the program's fonts are missing\n";
    }

    orvexa::ProgramDrivenFans fans;
    orvexa::MainDialogServices services;
    services.table = &table;
    services.fans = &fans;
    // The settings are never restored, the settings-file calls report success, and the instance
    // release and the process end do nothing, so the dialog cannot end the tool through these.
    services.restoreUserSettings = [] { return false; };
    services.keepSettingsFile = [](orvexa::SettingsFileAction /*action*/) { return true; };
    services.releaseInstance = [] {};
    services.endProcess = [](int /*code*/) {};
    services.report = [](std::string_view line) { std::cerr << line << '\n'; };

    bool saved = true;
    {
        // Everything made in this block is destroyed at its closing brace, before the identity
        // thread is stopped and the driver unloaded.
        orvexa::LiveReadoutsServices readoutServices;
        readoutServices.table = &table;
        readoutServices.fans = &fans;
        readoutServices.report = services.report;
        // A default-constructed options block, not the saved settings.
        const orvexa::settings::OptionsBlock options;
        orvexa::LiveReadouts readouts(readoutServices, options);
        orvexa::CDemoTranslucentDlg outer(services, orvexa::ReadGpuTitles(table), &fonts);
        outer.MainDialog().AttachReadouts(&readouts);
        outer.show();
        outer.MainDialog().Initialize(orvexa::kRunModeNormal);
        // A few rounds of readings, as the refresh timer would ask for them.
        for (int round = 0; round < kRounds; ++round) {
            // The count is taken before Tick, so a round that finishes quickly still shows as a
            // change.
            const int before = RoundsSeen(readouts);
            readouts.Tick(0);
            WaitForRound(readouts, before);
        }
        Settle();
        // Save is called before the && so an earlier failure never skips a later picture; saved
        // ends false if any one failed.
        saved = Save(outer.grab(), folder, "main-window" + suffix + ".png") && saved;

        orvexa::CAboutDlg about(&outer);
        about.show();
        Settle();
        saved = Save(about.grab(), folder, "about" + suffix + ".png") && saved;
        about.hide();

        QMenu menu;
        // The command handler ignores every command, so the menu is only drawn.
        orvexa::FillTrayMenu(menu, [](int /*command*/) {});
        menu.show();
        Settle();
        saved = Save(menu.grab(), folder, "tray-menu" + suffix + ".png") && saved;
        menu.hide();
        // The timers are stopped while the dialog still exists, before the block's end destroys
        // it.
        outer.MainDialog().Logic().StopTimers();
    }
    table.StopIdentityThread();
    // The unload status is ignored; the exit code depends only on the saves.
    orvexa::IgnoreStatus(tableServices.api->Unload(), "the tool ends");
    return saved ? 0 : 1;
}
