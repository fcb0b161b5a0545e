// The background identity work after start-up: the BIOS version from a dump of the BIOS image
// (single-GPU machines), the slot-1 fan controller's tachometer echo and saved value.
#include <filesystem>
#include <fstream>

#include "gpu/bios_tag.h"
#include "gpu/devices/slot1_fan_controller.h"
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

}  // namespace

void GpuTable::RunIdentityThread() {
    if (count_ == 1) {
        ReadBiosIdentity();
    }
    for (GpuIndex gpu = 0; gpu < count_ && !stopIdentity_.load(); ++gpu) {
        if (Record(gpu).SlotPresent(kSlot1FanController)) {
            TestTachometerEcho(gpu);
            ReadSavedControllerValue(gpu);
        }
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

// Runs the BIOS dump tool and waits (100 ms steps, at most 4000 ms) for its file to hold enough
// of the image.
bool GpuTable::WaitForBiosDump(std::vector<std::uint8_t>& image) {
    if (services_.processRunner == nullptr) {
        return false;
    }
    const std::filesystem::path folder(services_.programFolder);
    const std::filesystem::path dump = folder / kBiosDumpFile;
    std::error_code ignored;
    std::filesystem::remove(dump, ignored);
    if (!services_.processRunner->StartDetached((folder / kBiosDumpTool).string(), {},
                                                folder.string())) {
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

// A controller with a tachometer echoes it in registers 0x28 and 0x29 while its fan turns at a
// set level; without one both read 0xFF.
void GpuTable::TestTachometerEcho(GpuIndex gpu) {
    FanMode mode = FanMode::Automatic;
    int percent = 0;
    const bool knownMode = ReadFanMode(*this, gpu, mode) == status::kOk;
    const bool knownLevel = ReadFanSpeed(*this, gpu, FanUnit::Percent, percent) == status::kOk;
    IgnoreStatus(SetFanLevel(*this, gpu, kTestFanPercent),
                 "a fan that stays still shows no echo, which is the answer then");
    services_.sleeper->SleepFor(std::chrono::milliseconds(100));
    Slot1FanController controller(*this, gpu);
    int echoes = 0;
    for (int probe = 0; probe < kTachometerProbes; ++probe) {
        if (controller.EchoAnswers()) {
            ++echoes;
        }
    }
    if (echoes > 1) {
        Record(gpu).identity.flagWord.fetch_or(kFlagTachometerEcho);
    }
    // Leave the fan as it was found; when the reading failed, automatic is the safe choice.
    const DriverStatus restored = !knownMode || !knownLevel || mode == FanMode::Automatic
                                      ? SetFanAutomatic(*this, gpu)
                                      : SetFanLevel(*this, gpu, percent);
    IgnoreStatus(restored, "nothing more can be done for the fan from this thread");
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
