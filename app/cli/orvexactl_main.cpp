// orvexactl: the command-line front end, for scripts and headless machines.
#include <QString>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/cli/gpu_listing.h"
#include "app/cli/profile_command.h"
#include "app/cli/range_listing.h"
#include "app/cli/sensor_listing.h"
#include "app/cli/terminal_prompt.h"
#include "app/cli/tuning_command.h"
#include "catalogue/multi_lang_supp.h"
#include "gpu/controller_test_results.h"
#include "gpu/diagnostics.h"
#include "gpu/gpu_table.h"
#include "gpu/status.h"
#include "platform/dynamic_library.h"
#include "platform/registry.h"
#include "settings/options_command.h"

namespace {

using orvexa::InitializeResult;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int /*signal*/) {
    gInterrupted = 1;
}

std::string CatalogueText(orvexa::Entry entry) {
    return QString::fromStdU16String(orvexa::Catalogue().Text(entry)).toStdString();
}

void PrintUsage() {
    std::cerr << "usage: orvexactl list [--json]\n"
                 "       orvexactl sensors [--json] [--watch SECONDS]\n"
                 "       orvexactl ranges [--json]\n"
              << orvexa::cli::kProfileUsage << orvexa::cli::kTuningUsage
              << orvexa::settings::kOptionsUsage;
}

// The registry options; they need no driver.
int RunOptions(std::span<const std::string_view> arguments) {
    const orvexa::settings::OptionsCommandResult result =
        orvexa::settings::RunOptionsCommand(orvexa::platform::SystemRegistry(), arguments);
    std::cout << result.output;
    std::cerr << result.error;
    return result.exitCode;
}

// While it lives the driver's diagnostic lines go to standard error, so that standard output holds
// the command's own output alone.
class DiagnosticsOnStandardError {
  public:
    DiagnosticsOnStandardError()
        : previous_(orvexa::SetDiagnosticSink([](std::string_view text) { std::cerr << text; })) {}
    ~DiagnosticsOnStandardError() { orvexa::SetDiagnosticSink(previous_); }
    DiagnosticsOnStandardError(const DiagnosticsOnStandardError&) = delete;
    DiagnosticsOnStandardError& operator=(const DiagnosticsOnStandardError&) = delete;

  private:
    orvexa::DiagnosticSink previous_;
};

// Builds the GPU table on the selected driver and hands it to `work`; a driver failure prints the
// program's message and gives exit status 1.
int WithGpuTable(const std::function<int(orvexa::GpuTable&)>& work) {
    orvexa::GpuTableServices services;
    services.api = &orvexa::DriverApi::Instance();
    services.sleeper = &orvexa::platform::SystemSleeper();
    services.processRunner = &orvexa::platform::SystemProcessRunner();
    services.programFolder = orvexa::platform::ProgramFolder();
    // A command never sets a fan to test its controller; the window program's start-up does.
    services.fanControllerTest = orvexa::FanControllerTest::UseKeptResult;
    services.keptResultsFolder = orvexa::KeptResultsFolder().string();
    orvexa::GpuTable table(services);
    InitializeResult result = InitializeResult::DriverFailure;
    {
        const DiagnosticsOnStandardError diagnostics;  // e.g. more GPUs than the table holds
        result = table.Initialize();
    }
    if (result != InitializeResult::Ok) {
        std::cerr << CatalogueText(result == InitializeResult::DriverFailure
                                       ? orvexa::Entry::HardwareInitFailed
                                       : orvexa::Entry::UnsupportedSystem)
                  << '\n';
        const std::string why = services.api->LastLoadError();
        if (!why.empty()) {
            std::cerr << why << '\n';
        }
        return kExitFailure;
    }
    table.WaitForIdentity();
    const int exitCode = work(table);
    table.StopIdentityThread();
    orvexa::IgnoreStatus(services.api->Unload(),
                         "the process ends; the driver forgets it either way");
    return exitCode;
}

int ListGpus(orvexa::GpuTable& table, bool asJson) {
    const nlohmann::json gpus = orvexa::cli::DescribeGpus(table);
    std::cout << (asJson ? gpus.dump(2) + "\n" : orvexa::cli::FormatGpuList(gpus));
    return kExitOk;
}

int ListRanges(orvexa::GpuTable& table, bool asJson) {
    nlohmann::json gpus;
    {
        const DiagnosticsOnStandardError diagnostics;
        gpus = orvexa::cli::ListRanges(table);
    }
    std::cout << (asJson ? gpus.dump(2) + "\n" : orvexa::cli::FormatRangeList(gpus));
    return kExitOk;
}

// `--json` is the only option of list and ranges.
bool ParseJsonOption(const std::vector<std::string_view>& args, bool& asJson) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--json") {
            return false;
        }
        asJson = true;
    }
    return true;
}

struct SensorOptions {
    bool asJson = false;
    int watchSeconds = 0;  // 0: one round
};

void PrintSensors(orvexa::GpuTable& table, const SensorOptions& options) {
    const orvexa::cli::SensorListing listing = orvexa::cli::ListSensors(table);
    if (options.asJson) {
        // Watching prints one document per line, so a reader can take the rounds line by line.
        std::cout << (options.watchSeconds > 0 ? listing.gpus.dump() : listing.gpus.dump(2))
                  << '\n';
    } else {
        std::cout << orvexa::cli::FormatSensorList(listing.gpus);
        if (options.watchSeconds > 0) {
            std::cout << '\n';
        }
    }
    std::cout.flush();
    if (listing.staleHandles) {
        table.Reenumerate();
    }
}

// Sleeps in short steps so that an interrupt ends the wait promptly.
void WaitUnlessInterrupted(int seconds) {
    constexpr auto kStep = std::chrono::milliseconds(100);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (gInterrupted == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kStep);
    }
}

int ListSensors(orvexa::GpuTable& table, const SensorOptions& options) {
    if (options.watchSeconds == 0) {
        PrintSensors(table, options);
        return kExitOk;
    }
    std::signal(SIGINT, OnInterrupt);
    while (gInterrupted == 0) {
        PrintSensors(table, options);
        WaitUnlessInterrupted(options.watchSeconds);
    }
    return kExitOk;
}

bool ParseSeconds(std::string_view text, int& seconds) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return error == std::errc{} && end == text.data() + text.size() && seconds > 0;
}

bool ParseSensorOptions(const std::vector<std::string_view>& args, SensorOptions& options) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") {
            options.asJson = true;
        } else if (args[i] == "--watch" && i + 1 < args.size()) {
            if (!ParseSeconds(args[++i], options.watchSeconds)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const std::string_view command = args.empty() ? std::string_view() : args[0];
    if (command == "list" || command == "ranges") {
        bool asJson = false;
        if (!ParseJsonOption(args, asJson)) {
            PrintUsage();
            return kExitUsage;
        }
        return WithGpuTable([&](orvexa::GpuTable& table) {
            return command == "list" ? ListGpus(table, asJson) : ListRanges(table, asJson);
        });
    }
    if (command == "options") {
        return RunOptions(std::span(args).subspan(1));
    }
    if (command == "save" || command == "load" || command == "slot") {
        const auto request = orvexa::cli::ParseProfileRequest(args);
        if (!request) {
            PrintUsage();
            return kExitUsage;
        }
        return WithGpuTable([&](orvexa::GpuTable& table) {
            orvexa::cli::TerminalPrompt prompt(std::cin, std::cerr);
            const DiagnosticsOnStandardError diagnostics;
            return orvexa::cli::RunProfileRequest(
                *request, table, orvexa::platform::ProgramFolder(), prompt, std::cout);
        });
    }
    if (command == "sensors") {
        SensorOptions options;
        if (!ParseSensorOptions(args, options)) {
            PrintUsage();
            return kExitUsage;
        }
        return WithGpuTable([&](orvexa::GpuTable& table) { return ListSensors(table, options); });
    }
    if (command == "apply" || command == "restore") {
        const auto request = orvexa::cli::ParseTuningRequest(args);
        if (!request) {
            PrintUsage();
            return kExitUsage;
        }
        return WithGpuTable([&](orvexa::GpuTable& table) {
            orvexa::cli::TerminalPrompt prompt(std::cin, std::cerr);
            const DiagnosticsOnStandardError diagnostics;
            return orvexa::cli::RunTuningRequest(*request, table, prompt, std::cout);
        });
    }
    PrintUsage();
    return kExitUsage;
}
