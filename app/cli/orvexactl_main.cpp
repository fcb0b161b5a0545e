// orvexactl: the command-line front end, for scripts and headless machines.
#include <QString>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/cli/argument_errors.h"
#include "app/cli/gpu_listing.h"
#include "app/cli/help_text.h"
#include "app/cli/profile_command.h"
#include "app/cli/range_listing.h"
#include "app/cli/sensor_listing.h"
#include "app/cli/standard_output.h"
#include "app/cli/terminal_prompt.h"
#include "app/cli/tuning_command.h"
#include "catalogue/multi_lang_supp.h"
#include "gpu/controller_test_results.h"
#include "gpu/diagnostics.h"
#include "gpu/driver_api.h"
#include "gpu/gpu_table.h"
#include "gpu/status.h"
#include "platform/dynamic_library.h"
#include "platform/registry.h"
#include "settings/options_command.h"

namespace {

using orvexa::InitializeResult;
using orvexa::cli::OutputCheck;
using orvexa::cli::OutputState;

// The three exit statuses that every path below returns: done, failure, and bad command line or
// failed apply/restore.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Written only by the signal handler. volatile std::sig_atomic_t is the type a handler may set
// portably, and the watch loop and its wait poll it.
volatile std::sig_atomic_t gInterrupted = 0;

// Only sets the flag. The watch loop ends at its next check, so the round in progress finishes
// writing.
void OnInterrupt(int /*signal*/) {
    gInterrupted = 1;
}

std::string CatalogueText(orvexa::Entry entry) {
    // Catalogue texts are UTF-16; going through QString gives the UTF-8 std::string that std::cerr
    // receives.
    return QString::fromStdU16String(orvexa::Catalogue().Text(entry)).toStdString();
}

// Prints the message and yields status 2, so that a caller can return it directly.
int UsageError(const std::string& message) {
    std::cerr << message << '\n';
    return kExitUsage;
}

// The run's end: output that did not arrive is a failure, a reader that went away is not.
int Finish(int exitCode) {
    // Flushing at the end catches output that was still buffered when the command returned. A
    // failure here turns a success into 1, but an earlier nonzero status is kept.
    const OutputCheck check = orvexa::cli::FlushStandardOutput();
    if (check.state == OutputState::Failed) {
        std::cerr << orvexa::cli::OutputFailureMessage(check) << '\n';
        return exitCode == kExitOk ? kExitFailure : exitCode;
    }
    return exitCode;
}

// The driver's diagnostic lines ("API call failed with error -5") are for whoever debugs the
// driver: on standard error with --verbose or ORVEXA_DEBUG, else nowhere, so that standard output
// holds the command's results alone.
enum class Verbosity { Quiet, Verbose };

// Quiet installs a sink that discards text, so the diagnostic lines never reach either stream.
void RouteDiagnostics(Verbosity verbosity) {
    if (verbosity == Verbosity::Verbose) {
        orvexa::SetDiagnosticSink([](std::string_view text) { std::cerr << text; });
    } else {
        orvexa::SetDiagnosticSink([](std::string_view /*text*/) {});
    }
}

bool DebugRequestedByEnvironment() {
    const char* debug = std::getenv("ORVEXA_DEBUG");
    // Unset, empty and "0" all leave debugging off; "1", "yes" or any other value turns it on.
    return debug != nullptr && *debug != 0 && std::string_view(debug) != "0";
}

// ORVEXA_DRIVER names the library; a value the program does not know is refused, not taken as
// the hardware library without a word.
bool DriverChoiceKnown(std::string& message) {
    // Unset and empty both mean the hardware library, the default.
    const char* choice = std::getenv("ORVEXA_DRIVER");
    if (choice == nullptr || *choice == 0) {
        return true;
    }
    const std::string_view value(choice);
    if (value == "virtual" || value == "hardware") {
        return true;
    }
    message = "ORVEXA_DRIVER=" + std::string(value) +
              ": unknown driver; use \"virtual\" for the virtual cards, or \"hardware\" (or leave "
              "it unset) for the hardware library";
    return false;
}

// Looks for the selected library's file in each default folder. The error_code overload makes a
// folder that cannot be read count as not having the file, instead of throwing.
bool DriverLibraryPresent() {
    const std::string library = orvexa::SelectedDriverLibrary();
    for (const std::string& folder : orvexa::platform::DefaultLibraryFolders()) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(folder) / library, error)) {
            return true;
        }
    }
    return false;
}

void ReportDriverFailure(InitializeResult result, const orvexa::DriverApi& api) {
    // The hint to use the virtual driver is given only when initialisation failed and no library
    // file exists anywhere. Other failures get the catalogue's message.
    if (result == InitializeResult::DriverFailure && !DriverLibraryPresent()) {
        std::cerr << "orvexactl: no NVIDIA management library or Orvexa hardware library ("
                  << orvexa::SelectedDriverLibrary()
                  << ") was found; to run on the virtual cards, set ORVEXA_DRIVER=virtual\n";
        return;
    }
    // The program's message spans lines in its dialog; here it is one.
    std::string message =
        CatalogueText(result == InitializeResult::DriverFailure ? orvexa::Entry::HardwareInitFailed
                                                                : orvexa::Entry::UnsupportedSystem);
    // The catalogue's multi-line text becomes a single line for the terminal.
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::cerr << "orvexactl: " << message;
    // The loader's reason is appended in parentheses only when there is one.
    const std::string why = api.LastLoadError();
    if (!why.empty()) {
        std::cerr << " (" << why << ')';
    }
    std::cerr << '\n';
}

// Builds the GPU table on the selected driver and hands it to `work`; a driver failure prints
// one line saying why and gives exit status 1.
int WithGpuTable(const std::function<int(orvexa::GpuTable&)>& work) {
    // Checked before anything touches the driver. An unknown value is a usage error (2), not a
    // driver failure (1).
    if (std::string message; !DriverChoiceKnown(message)) {
        std::cerr << message << '\n';
        return kExitUsage;
    }
    orvexa::GpuTableServices services;
    services.api = &orvexa::DriverApi::Instance();
    services.sleeper = &orvexa::platform::SystemSleeper();
    services.processRunner = &orvexa::platform::SystemProcessRunner();
    services.programFolder = orvexa::platform::ProgramFolder();
    // A command never sets a fan to test its controller; the window program's start-up does.
    services.fanControllerTest = orvexa::FanControllerTest::UseKeptResult;
    services.keptResultsFolder = orvexa::KeptResultsFolder().string();
    orvexa::GpuTable table(services);
    const InitializeResult result = table.Initialize();
    if (result != InitializeResult::Ok) {
        ReportDriverFailure(result, *services.api);
        return kExitFailure;
    }
    // A user must know that a listing leaves cards out, verbose or not.
    if (table.EnumeratedCount() > table.Count()) {
        std::cerr << "orvexactl: " << table.EnumeratedCount() << " GPUs found; only the first "
                  << static_cast<int>(table.Count()) << " are used\n";
    }
    // The work starts only once the table's identity step has completed. The identity thread is
    // stopped after the work returns and before the driver is unloaded.
    table.WaitForIdentity();
    // The work's status is the run's status; the result of the unload below never changes it.
    const int exitCode = work(table);
    table.StopIdentityThread();
    orvexa::IgnoreStatus(services.api->Unload(),
                         "the process ends; the driver forgets it either way");
    return exitCode;
}

// A reader that took what it wanted and went away (`| head`) ends the run as done.
int ExitStatusOf(const OutputCheck& check) {
    // Both Written and a reader that went away end as 0.
    if (check.state == OutputState::Failed) {
        std::cerr << orvexa::cli::OutputFailureMessage(check) << '\n';
        return kExitFailure;
    }
    return kExitOk;
}

int ListGpus(orvexa::GpuTable& table, bool asJson) {
    const nlohmann::json gpus = orvexa::cli::DescribeGpus(table);
    // JSON is indented by two spaces and ends in a newline. The text form comes from the same
    // JSON.
    return ExitStatusOf(orvexa::cli::WriteStandardOutput(
        asJson ? gpus.dump(2) + "\n" : orvexa::cli::FormatGpuList(gpus)));
}

int ListRanges(orvexa::GpuTable& table, bool asJson) {
    const nlohmann::json gpus = orvexa::cli::ListRanges(table);
    return ExitStatusOf(orvexa::cli::WriteStandardOutput(
        asJson ? gpus.dump(2) + "\n" : orvexa::cli::FormatRangeList(gpus)));
}

// `--json` is the only option of list and ranges.
bool ParseJsonOption(std::span<const std::string_view> args, bool& asJson, std::string& error) {
    // args[0] is the command. Repeating --json does no harm, and any other argument is refused by
    // name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--json") {
            error = std::string(args[i]) + ": not an option of " + std::string(args[0]) +
                    " (see orvexactl help " + std::string(args[0]) + ")";
            return false;
        }
        asJson = true;
    }
    return true;
}

struct SensorOptions {
    bool asJson = false;
    // Any value above 0 means repeating with that many seconds between rounds; ParseSeconds
    // refuses 0 and negatives.
    int watchSeconds = 0;  // 0: one round
};

OutputCheck PrintSensors(orvexa::GpuTable& table, const SensorOptions& options) {
    const orvexa::cli::SensorListing listing = orvexa::cli::ListSensors(table);
    std::string text;
    if (options.asJson) {
        // Watching prints one document per line, so a reader can take the rounds line by line.
        text = (options.watchSeconds > 0 ? listing.gpus.dump() : listing.gpus.dump(2)) + '\n';
    } else {
        text = orvexa::cli::FormatSensorList(listing.gpus);
        if (options.watchSeconds > 0) {
            // In text mode, a blank line separates one watch round from the next.
            text += '\n';
        }
    }
    const OutputCheck check = orvexa::cli::WriteStandardOutput(text);
    // Re-enumerated after this round's output is written, so the next round reads through fresh
    // handles.
    if (listing.staleHandles) {
        table.Reenumerate();
    }
    return check;
}

// Sleeps in short steps so that an interrupt ends the wait promptly.
void WaitUnlessInterrupted(int seconds) {
    // 100 ms steps mean an interrupt is noticed within about 100 ms; a 2-second wait is about 20
    // steps.
    constexpr auto kStep = std::chrono::milliseconds(100);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (gInterrupted == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kStep);
    }
}

int ListSensors(orvexa::GpuTable& table, const SensorOptions& options) {
    // A single round installs no handler, so Ctrl+C ends the process in the usual way.
    if (options.watchSeconds == 0) {
        return ExitStatusOf(PrintSensors(table, options));
    }
    // Installed only for watching, so that Ctrl+C ends the loop and the run exits 0 through
    // Finish.
    std::signal(SIGINT, OnInterrupt);
    while (gInterrupted == 0) {
        const OutputCheck check = PrintSensors(table, options);
        // Any state other than Written, whether a failure or a reader that went away, ends the
        // watch. ExitStatusOf then turns the latter into 0.
        if (check.state != OutputState::Written) {
            return ExitStatusOf(check);
        }
        WaitUnlessInterrupted(options.watchSeconds);
    }
    return kExitOk;
}

bool ParseSeconds(std::string_view text, int& seconds) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // "2" gives 2, while "0", "-1", "2s" and "" are refused.
    return error == std::errc{} && end == text.data() + text.size() && seconds > 0;
}

bool ParseSensorOptions(std::span<const std::string_view> args, SensorOptions& options,
                        std::string& error) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") {
            options.asJson = true;
        } else if (args[i] == "--watch") {
            if (i + 1 >= args.size()) {
                error = "--watch: needs the seconds between rounds";
                return false;
            }
            // ++i consumes the seconds, so the loop continues after "--watch N".
            if (!ParseSeconds(args[++i], options.watchSeconds)) {
                error =
                    "--watch " + std::string(args[i]) + ": seconds must be a whole number above 0";
                return false;
            }
        } else {
            error =
                std::string(args[i]) + ": not an option of sensors (see orvexactl help sensors)";
            return false;
        }
    }
    return true;
}

// The options registry; it needs no driver.
int RunOptions(std::span<const std::string_view> arguments) {
    // Everything after "options" is passed on. Output and error text are printed as the command
    // returned them, and its exit code becomes the run's.
    const orvexa::settings::OptionsCommandResult result =
        orvexa::settings::RunOptionsCommand(orvexa::platform::SystemRegistry(), arguments);
    std::cout << result.output;
    std::cerr << result.error;
    return result.exitCode;
}

int RunHelp(std::span<const std::string_view> args) {
    // "help" alone prints the full help.
    if (args.size() <= 1) {
        return ExitStatusOf(orvexa::cli::WriteStandardOutput(orvexa::cli::FullHelp()));
    }
    // "help apply extra" is refused, naming "extra".
    if (args.size() > 2) {
        return UsageError(std::string(args[2]) + ": help takes one command name");
    }
    const auto text = orvexa::cli::CommandHelp(args[1]);
    if (!text) {
        return UsageError(std::string(args[1]) + ": no such command (see orvexactl help)");
    }
    return ExitStatusOf(orvexa::cli::WriteStandardOutput(*text));
}

// Each command that needs the driver checks its arguments first. A bad command line is therefore
// reported, with status 2, before any driver is loaded.
int RunCommand(std::span<const std::string_view> args) {
    const std::string_view command = args[0];
    std::string error;
    if (command == "help") {
        return RunHelp(args);
    }
    if (command == "list" || command == "ranges") {
        bool asJson = false;
        if (!ParseJsonOption(args, asJson, error)) {
            return UsageError(error);
        }
        // The lambda captures by reference, which is sound because WithGpuTable calls it before
        // returning.
        return WithGpuTable([&](orvexa::GpuTable& table) {
            return command == "list" ? ListGpus(table, asJson) : ListRanges(table, asJson);
        });
    }
    if (command == "sensors") {
        SensorOptions options;
        if (!ParseSensorOptions(args, options, error)) {
            return UsageError(error);
        }
        return WithGpuTable([&](orvexa::GpuTable& table) { return ListSensors(table, options); });
    }
    if (command == "options") {
        return RunOptions(args.subspan(1));
    }
    if (command == "save" || command == "load" || command == "slot") {
        const auto request = orvexa::cli::ParseProfileRequest(args);
        if (!request) {
            // The profile parser only says yes or no, so the reason is rebuilt from the same
            // arguments.
            return UsageError(orvexa::cli::ExplainProfileArguments(args));
        }
        return WithGpuTable([&](orvexa::GpuTable& table) {
            // Questions go to standard error and answers come from standard input, leaving
            // standard output for results.
            orvexa::cli::TerminalPrompt prompt(std::cin, std::cerr);
            return orvexa::cli::RunProfileRequest(
                *request, table, orvexa::platform::ProgramFolder(), prompt, std::cout);
        });
    }
    if (command == "apply" || command == "restore") {
        const auto request = orvexa::cli::ParseTuningRequest(args);
        if (!request) {
            return UsageError(orvexa::cli::ExplainTuningArguments(args));
        }
        return WithGpuTable([&](orvexa::GpuTable& table) {
            orvexa::cli::TerminalPrompt prompt(std::cin, std::cerr);
            return orvexa::cli::RunTuningRequest(*request, table, prompt, std::cout);
        });
    }
    return UsageError(std::string(command) + ": no such command (see orvexactl help)");
}

bool IsHelpOption(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

bool IsVerboseOption(std::string_view arg) {
    return arg == "--verbose" || arg == "-v";
}

}  // namespace

int main(int argc, char** argv) {
    // Done before anything is written.
    orvexa::cli::IgnoreBrokenPipeSignal();
    std::vector<std::string_view> args;
    bool verbose = DebugRequestedByEnvironment();
    bool help = false;
    // Global options are taken out wherever they stand, so "-v list" and "list -v" are the same.
    // Everything else keeps its order, with the command first.
    for (std::string_view arg : std::span(argv, static_cast<std::size_t>(argc)).subspan(1)) {
        if (IsVerboseOption(arg)) {
            verbose = true;
        } else if (IsHelpOption(arg)) {
            help = true;
        } else {
            args.push_back(arg);
        }
    }
    // Set before any command runs, so the driver's diagnostics follow the choice from the start.
    RouteDiagnostics(verbose ? Verbosity::Verbose : Verbosity::Quiet);
    if (help) {
        // `orvexactl apply --help` is the same as `orvexactl help apply`.
        std::vector<std::string_view> helpArgs{"help"};
        // With no command, or with a word that is no command, the full help is shown.
        if (!args.empty() && orvexa::cli::IsCommand(args[0])) {
            helpArgs.push_back(args[0]);
        }
        return Finish(RunHelp(helpArgs));
    }
    // Returned without Finish, since nothing was written to standard output.
    if (args.empty()) {
        std::cerr << "orvexactl: no command given (see orvexactl help)\n";
        return kExitUsage;
    }
    // Finish flushes standard output and can still turn a success into a failure.
    return Finish(RunCommand(args));
}
