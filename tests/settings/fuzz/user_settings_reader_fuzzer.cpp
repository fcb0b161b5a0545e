// Feeds arbitrary bytes to the user settings reader as a settings file and lets it apply them to
// the demo machine's virtual cards. The sanitizers catch any access outside the text or a value
// that overflows on its way to the hardware; the virtual driver refuses out-of-range writes
// itself, so the checks below are about the reader's own answer.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu/diagnostics.h"
#include "gpu/gpu_table.h"
#include "platform/dynamic_library.h"
#include "platform/sleeper.h"
#include "settings/ini_parser.h"
#include "settings/user_settings_reader.h"
#include "vdriver/control.h"

namespace {

using namespace orvexa;

class NoWait final : public platform::Sleeper {
  public:
    void SleepFor(std::chrono::milliseconds /*duration*/) override {}
};

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// One table for the whole run: building it reads the cards' identity, which is not what is
// being fuzzed.
// The corpus replay runs from the test folder and is told where the program folder is; the
// libFuzzer build runs from the program folder itself.
std::string DriverFolder() {
#ifdef ORVEXA_PROGRAM_DIR
    return ORVEXA_PROGRAM_DIR;
#else
    return platform::ProgramFolder();
#endif
}

GpuTable& DemoTable() {
    static NoWait sleeper;
    static DriverApi api(platform::MakeFolderLibraryLoader({DriverFolder()}), kVirtualDriverLibrary,
                         sleeper);
    static std::unique_ptr<GpuTable> table = [] {
        SetDiagnosticSink([](std::string_view) {});
        ovd_reset();
        Require(ovd_load_machine("demo") == 0);
        ovd_use_virtual_time();
        GpuTableServices services;
        services.api = &api;
        services.sleeper = &sleeper;
        auto built = std::make_unique<GpuTable>(services);
        Require(built->Initialize() == InitializeResult::Ok);
        built->WaitForIdentity();
        return built;
    }();
    return *table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GpuTable& table = DemoTable();
    settings::CIni ini;
    if (!ini.LoadFromMemory({reinterpret_cast<const std::byte*>(data), size})) {
        return 0;
    }
    settings::RestoredUserSettings restored;
    const bool matched = settings::ApplyUserSettings(ini, table, restored);
    for (const auto& text : restored.shared.panel.texts) {
        Require(text.size() <= settings::kPanelTextCharacters);
    }
    // Nothing is recorded for a GPU whose section did not match.
    if (!matched) {
        Require(restored.records[0].fanMode == 0 && restored.records[1].fanMode == 0);
    }
    ovd_clear_events();
    return 0;
}
