// orvexactl: the command-line front end, for scripts and headless machines.
#include <QString>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/gpu_listing.h"
#include "app/multi_lang_supp.h"
#include "gpu/gpu_table.h"
#include "platform/dynamic_library.h"

namespace {

using orvexa::InitializeResult;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::string CatalogueText(int entry) {
    const char16_t* text = orvexa::Catalogue().GetText(entry);
    return text != nullptr ? QString::fromUtf16(text).toStdString() : std::string();
}

void PrintUsage() {
    std::cerr << "usage: orvexactl list [--json]\n";
}

int ListGpus(bool asJson) {
    orvexa::GpuTableServices services;
    services.api = &orvexa::DriverApi::Instance();
    services.sleeper = &orvexa::platform::SystemSleeper();
    services.processRunner = &orvexa::platform::SystemProcessRunner();
    services.programFolder = orvexa::platform::ProgramFolder();
    orvexa::GpuTable table(services);
    const InitializeResult result = table.Initialize();
    if (result != InitializeResult::Ok) {
        constexpr int kUnsupportedSystemEntry = 53;
        std::cerr << CatalogueText(result == InitializeResult::DriverFailure
                                       ? orvexa::kMsgHardwareInitFailed
                                       : kUnsupportedSystemEntry)
                  << '\n';
        const std::string why = services.api->LastLoadError();
        if (!why.empty()) {
            std::cerr << why << '\n';
        }
        return kExitFailure;
    }
    table.WaitForIdentity();
    const nlohmann::json gpus = orvexa::cli::DescribeGpus(table);
    std::cout << (asJson ? gpus.dump(2) + "\n" : orvexa::cli::FormatGpuList(gpus));
    (void)services.api->Unload();
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "list") {
        PrintUsage();
        return kExitUsage;
    }
    bool asJson = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") {
            asJson = true;
        } else {
            PrintUsage();
            return kExitUsage;
        }
    }
    return ListGpus(asJson);
}
