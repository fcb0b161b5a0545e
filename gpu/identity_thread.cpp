// The background identity work after start-up: the BIOS version from a dump of the BIOS image
// (single-GPU machines), the slot-1 fan controller's tachometer echo and saved value.
#include <stdlib.h>  // mkdtemp

#include <filesystem>
#include <fstream>

#include "gpu/bios_tag.h"
#include "gpu/controller_test_results.h"
#include "gpu/devices/slot1_fan_controller.h"
#include "gpu/diagnostics.h"
#include "gpu/fan_control.h"
#include "gpu/gpu_table.h"
#include "gpu/sensors.h"

namespace orvexa {
namespace {

constexpr std::size_t kDumpBytesWanted = 1500;
constexpr std::size_t kDumpBytesRead = 1600;
constexpr auto kDumpPollStep = std::chrono::milliseconds(100);
constexpr int kDumpPolls = 40;  // 4000 ms
constexpr int kTachometerProbes = 5;
constexpr int kTestFanPercent = 45;

std::vector<std::uint8_t> ReadDumpStart(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(kDumpBytesRead);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

std::optional<ControllerTestKey> KeyOf(GpuTable& table, GpuIndex gpu) {
    std::string bios;
    if (table.VideoBiosVersion(gpu, bios) != status::kOk) {
        return std::nullopt;
    }
    const GpuRecord& record = table.Record(gpu);
    return MakeControllerTestKey(record.pciDeviceId, record.subsystemId, bios);
}

ControllerTestResult ResultOf(const GpuRecord& record) {
    return {(record.identity.flagWord.load() & kFlagTachometerEcho) != 0,
            record.identity.savedControllerValue.load()};
}

// A folder only this process writes into, so that no dump left by another run or another
// machine is ever taken for this card's, and a program folder that cannot be written costs
// nothing. Removed with whatever it holds.
class PrivateDumpFolder {
  public:
    PrivateDumpFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path(error_) / "orvexa-bios-XXXXXX").string();
        if (!error_ && ::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~PrivateDumpFolder() {
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, error_);
        }
    }
    PrivateDumpFolder(const PrivateDumpFolder&) = delete;
    PrivateDumpFolder& operator=(const PrivateDumpFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

  private:
    std::error_code error_;
    std::filesystem::path path_;
};

}  // namespace

void GpuTable::RunIdentityThread() {
    if (count_ == 1) {
        ReadBiosIdentity();
    }
    if (services_.fanControllerTest == FanControllerTest::Run) {
        RunControllerTests();
    } else {
        TakeKeptControllerTests();
    }
    if (services_.identityReady && !stopIdentity_.load()) {
        services_.identityReady();
        services_.identityReady();
    }
}

void GpuTable::ReadBiosIdentity() {
    std::vector<std::uint8_t> image;
    if (!WaitForBiosDump(image)) {
        return;
    }
    const BiosIdentity identity = ParseBiosIdentity(image);
    {
        const std::lock_guard lock(biosTextLock_);
        biosVersionTexts_[0] = identity.version;
    }
    GpuRecord& record = Record(0);
    if (identity.fanRegisterShift && record.FanKind() != FanControlKind::Slot0Controller) {
        record.SetFanKind(FanControlKind::OnCardControllerF);
    }
}

// Runs the BIOS dump tool with a private output file and waits (100 ms steps, at most 4000 ms)
// for the file to hold enough of the image; the file is gone afterwards.
bool GpuTable::WaitForBiosDump(std::vector<std::uint8_t>& image) {
    if (services_.processRunner == nullptr) {
        return false;
    }
    const PrivateDumpFolder folder;
    if (folder.Path().empty()) {
        return false;
    }
    const std::filesystem::path dump = folder.Path() / kBiosDumpFile;
    const std::filesystem::path program(services_.programFolder);
    if (!services_.processRunner->StartDetached((program / kBiosDumpTool).string(), {dump.string()},
                                                program.string())) {
        return false;
    }
    for (int poll = 0; poll < kDumpPolls && !stopIdentity_.load(); ++poll) {
        image = ReadDumpStart(dump);
        if (image.size() >= kDumpBytesWanted) {
            return true;
        }
        services_.sleeper->SleepFor(kDumpPollStep);
    }
    return false;
}

// Tests every slot-1 controller; with a folder to keep them in, the results serve the programs
// that start later in this boot. A stop ends the tests with the fan put back and keeps nothing.
void GpuTable::RunControllerTests() {
    std::vector<KeptControllerTest> tested;
    for (GpuIndex gpu = 0; gpu < count_ && !stopIdentity_.load(); ++gpu) {
        if (!Record(gpu).SlotPresent(kSlot1FanController)) {
            continue;
        }
        if (!TestTachometerEcho(gpu)) {
            return;
        }
        ReadSavedControllerValue(gpu);
        if (services_.keptResultsFolder.empty()) {
            continue;
        }
        if (const auto key = KeyOf(*this, gpu)) {
            tested.push_back({*key, ResultOf(Record(gpu))});
        }
    }
    if (!tested.empty() && !stopIdentity_.load() &&
        !KeepControllerTests(services_.keptResultsFolder, tested)) {
        PrintDiagnostic("The fan controller test results could not be kept in %s\n",
                        services_.keptResultsFolder.c_str());
    }
}

// Nothing is written to a card: a card without a kept result stays as an untested one is taken to
// be (no tachometer echo, no saved controller value).
void GpuTable::TakeKeptControllerTests() {
    if (services_.keptResultsFolder.empty()) {
        return;
    }
    const std::vector<KeptControllerTest> kept =
        ReadKeptControllerTests(services_.keptResultsFolder);
    for (GpuIndex gpu = 0; gpu < count_ && !kept.empty() && !stopIdentity_.load(); ++gpu) {
        if (!Record(gpu).SlotPresent(kSlot1FanController)) {
            continue;
        }
        const auto key = KeyOf(*this, gpu);
        const auto result = key ? FindKeptControllerTest(kept, *key) : std::nullopt;
        if (!result) {
            continue;
        }
        GpuIdentityState& identity = Record(gpu).identity;
        if (result->tachometerEcho) {
            identity.flagWord.fetch_or(kFlagTachometerEcho);
        }
        identity.savedControllerValue.store(result->savedValue);
    }
}

// A controller with a tachometer echoes it in registers 0x28 and 0x29 while its fan turns at a
// set level; without one both read 0xFF. The fan is put back exactly as it was found, also when a
// stop arrives halfway (then the test has no answer: false).
bool GpuTable::TestTachometerEcho(GpuIndex gpu) {
    FanSetting found;
    const bool known = ReadFanSetting(*this, gpu, found) == status::kOk;
    if (stopIdentity_.load()) {
        return false;
    }
    IgnoreStatus(SetFanLevel(*this, gpu, kTestFanPercent),
                 "a fan that stays still shows no echo, which is the answer then");
    int echoes = 0;
    int probes = 0;
    if (!stopIdentity_.load()) {
        services_.sleeper->SleepFor(std::chrono::milliseconds(100));
        Slot1FanController controller(*this, gpu);
        for (; probes < kTachometerProbes && !stopIdentity_.load(); ++probes) {
            if (controller.EchoAnswers()) {
                ++echoes;
            }
        }
    }
    // When the reading failed, automatic is the safe choice.
    const DriverStatus restored =
        known ? PutBackFanSetting(*this, gpu, found) : SetFanAutomatic(*this, gpu);
    IgnoreStatus(restored, "nothing more can be done for the fan from this thread");
    if (probes < kTachometerProbes) {
        return false;
    }
    if (echoes > 1) {
        Record(gpu).identity.flagWord.fetch_or(kFlagTachometerEcho);
    }
    return true;
}

// The controller shows the value it keeps a moment after it is asked.
void GpuTable::ReadSavedControllerValue(GpuIndex gpu) {
    Slot1FanController controller(*this, gpu);
    if (controller.RequestSavedValue() != status::kOk) {
        return;
    }
    services_.sleeper->SleepFor(std::chrono::milliseconds(10));
    std::optional<std::uint8_t> value;
    if (controller.ReadSavedValue(value) == status::kOk && value) {
        Record(gpu).identity.savedControllerValue.store(*value);
    }
}

}  // namespace orvexa
