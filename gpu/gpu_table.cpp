/*
 * Builds and serves the table of GPUs. Initialize() enumerates the driver's handles, reads each
 * GPU's performance clock table, identifies each GPU (PCI ids, RAM type, slot probing, bus width),
 * derives link ratios and fan ranges, and only then starts the identity thread. The per-GPU
 * getters and Keep calls check Contains() first and answer "unknown" for a GPU the table does not
 * hold. Every I2C register access funnels into Transfer(), which builds the driver's transfer
 * description from a slot or an explicit port, takes the GPU's I2C lock unless a transaction
 * already holds it, and retries through the driver's Ex call when the plain one fails. Reading
 * results are kept under readingsLock_, or in per-GPU atomics for single words.
 */
#include "gpu/gpu_table.h"

#include "gpu/diagnostics.h"
#include "gpu/perf_levels.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace orvexa {
namespace {

constexpr std::uint32_t kAllLevelsFlags = 0xFFFFFFFFu;
// Slot transfers run at 30 unless the slot is a port-id slot; port-id slots and explicit bus
// targets run at 100 (see BuildTransfer).
constexpr std::uint8_t kSlotSpeed = 30;
constexpr std::uint8_t kControllerSpeed = 100;

// Index of a shown level (1, 3, 2) in the record's per-level arrays.
int ShownLevelIndex(int level) {
    const auto found = std::find(kShownLevels.begin(), kShownLevels.end(), level);
    return found == kShownLevels.end() ? -1 : static_cast<int>(found - kShownLevels.begin());
}

// Maps the driver's domain id to a ClockDomain position; any other domain gives -1, which
// ReadClockTable skips.
int DomainIndex(std::uint32_t domain) {
    switch (domain) {
        case kClockDomainGraphics:
            return static_cast<int>(ClockDomain::Graphics);
        case kClockDomainMemory:
            return static_cast<int>(ClockDomain::Memory);
        case kClockDomainProcessor:
            return static_cast<int>(ClockDomain::Processor);
        default:
            return -1;
    }
}

// A driver text as the program keeps it: up to its terminator, control characters shown as '?'.
std::string PrintableDriverText(std::array<char, kDriverTextLength>& text) {
    // Forcing the last byte to the terminator makes a driver text that fills the whole buffer
    // still end inside it; this is why the buffer is taken by non-const reference.
    text.back() = '\0';
    std::string kept = text.data();
    // Only bytes below 0x20 and 0x7F become '?'; bytes from 0x80 upward are kept as they are.
    std::replace_if(
        kept.begin(), kept.end(),
        [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        },
        '?');
    return kept;
}

// Prints all eight hex digits and keeps the first four, which are the upper 16 bits, the same half
// that IdentifyGpu stores as pciDeviceId; for example 0x1b82abcd gives "1b82".
std::string DeviceIdTextOf(std::uint32_t deviceId) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%08x", deviceId);
    return std::string(text.data(), 4);
}

}  // namespace

// Each record's slot ports are fixed here for all 20 records before any enumeration; the addresses
// stay 0 (absent) until probing finds a device.
GpuTable::GpuTable(GpuTableServices services) : services_(std::move(services)) {
    for (auto& record : records_) {
        for (std::size_t slot = 0; slot < kI2cSlotCount; ++slot) {
            record.i2cSlots[slot].ddcPort = kSlotDdcPorts[slot];
        }
    }
    // Cooler levels start at -1 ("unknown"), since value-initialised atomics would read 0, which
    // looks like a real percent.
    for (auto& level : coolerLevelPercent_) {
        level.store(-1);
    }
}

GpuRecord& GpuTable::Record(GpuIndex gpu) {
    assert(Contains(gpu) && "a GPU index is checked before its record is used");
    // In a release build, an unchecked index gets the empty absentRecord_ rather than reading past
    // the array or reaching another GPU.
    return Contains(gpu) ? records_[gpu] : absentRecord_;
}

const GpuRecord& GpuTable::Record(GpuIndex gpu) const {
    assert(Contains(gpu) && "a GPU index is checked before its record is used");
    return Contains(gpu) ? records_[gpu] : absentRecord_;
}

GpuTable::~GpuTable() {
    // The identity thread captures this, so it must be stopped and joined before the members go
    // away.
    StopIdentityThread();
}

InitializeResult GpuTable::Initialize() {
    // Driver start-up, enumeration and clock tables all have to succeed; the system check comes
    // after them, so UnsupportedSystem is reported only when the driver works.
    if (services_.api->Initialize() != status::kOk || !Enumerate() || !ReadClockTables()) {
        return InitializeResult::DriverFailure;
    }
    if (!services_.operatingSystemSupported) {
        return InitializeResult::UnsupportedSystem;
    }
    // Every GPU is identified before any link ratio or fan range is derived, so the second loop
    // sees complete identities.
    for (GpuIndex gpu = 0; gpu < count_; ++gpu) {
        IdentifyGpu(gpu);
    }
    for (GpuIndex gpu = 0; gpu < count_; ++gpu) {
        StoreLinkRatios(Record(gpu));
        ReadFanRanges(gpu);
    }
    // The stop flag is cleared before the thread starts, so an earlier stop request does not end
    // the new thread at once. The thread is started last, once every record is filled.
    stopIdentity_.store(false);
    identityThread_ = std::thread([this] { RunIdentityThread(); });
    return InitializeResult::Ok;
}

void GpuTable::Reenumerate() {
    // Refreshes only the handles, display and count; the clock tables and identities from
    // Initialize() stay. The result is dropped, so a failed first enumeration leaves the old count
    // in place, with the fixed fan information already forgotten.
    Enumerate();
}

void GpuTable::StopIdentityThread() {
    // Asking first and then joining lets a thread that is under the controller test put the fan
    // back before it ends.
    RequestIdentityStop();
    WaitForIdentity();
}

void GpuTable::WaitForIdentity() {
    // The lock keeps two waiters, such as the interface thread and a termination path, from both
    // joining one thread.
    const std::lock_guard lock(identityJoinLock_);
    if (identityThread_.joinable()) {
        identityThread_.join();
    }
}

// Both enumerations: the further one's GPUs follow the first one's; at most 20 are kept.
bool GpuTable::Enumerate() {
    // This runs before the driver is asked, so the kept fan answers are forgotten even when
    // enumeration then fails.
    ForgetFixedFanInfo();  // new handles may stand for other cards
    std::array<PhysicalGpuHandle, kMaxEnumeratedGpus> first{};
    std::array<PhysicalGpuHandle, kMaxEnumeratedGpus> further{};
    std::uint32_t firstCount = 0;
    std::uint32_t furtherCount = 0;
    if (services_.api->EnumPhysicalGpus(first.data(), &firstCount) != status::kOk) {
        return false;
    }
    // A driver without the second enumeration simply has no further GPUs.
    if (services_.api->EnumFurtherPhysicalGpus(further.data(), &furtherCount) != status::kOk) {
        furtherCount = 0;
    }
    // Counts are clamped to the arrays the driver filled. enumerated_ is taken after that clamp,
    // and the table then keeps first-list GPUs before further ones, up to 20. For example, when
    // both lists fit their arrays, 15 and 7 make 22: a diagnostic is printed, and all 15 first
    // GPUs are kept with the first 5 further ones.
    firstCount = std::min<std::uint32_t>(firstCount, kMaxEnumeratedGpus);
    furtherCount = std::min<std::uint32_t>(furtherCount, kMaxEnumeratedGpus);
    enumerated_ = firstCount + furtherCount;
    if (firstCount + furtherCount > kMaxGpus) {
        PrintDiagnostic("%u GPUs found; only the first %zu are used\n", firstCount + furtherCount,
                        kMaxGpus);
    }
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < firstCount && count < kMaxGpus; ++i) {
        records_[count++].handle = first[i];
    }
    for (std::uint32_t i = 0; i < furtherCount && count < kMaxGpus; ++i) {
        records_[count++].handle = further[i];
    }
    count_ = static_cast<std::uint8_t>(count);
    // One display handle (display index 0) is shared by every record; it is null when the driver
    // has none.
    DisplayHandle display = nullptr;
    if (services_.api->EnumDisplayHandle(0, &display) != status::kOk) {
        display = nullptr;  // a machine without a display still has its GPUs
    }
    for (std::size_t i = 0; i < count; ++i) {
        records_[i].display = display;
    }
    return count_ > 0;
}

bool GpuTable::ReadClockTables() {
    // One table is reused for each GPU; it is zeroed and its version re-stamped on every pass,
    // because the driver fills it in place.
    auto table = std::make_unique<PerfClockTable>();
    for (GpuIndex gpu = 0; gpu < count_; ++gpu) {
        std::memset(table.get(), 0, sizeof(PerfClockTable));
        table->version = MakeStructVersion(sizeof(PerfClockTable), kPerfClockTableVersion);
        GpuRecord& record = Record(gpu);
        // A failing GPU, or one whose table has no levels, fails the whole Initialize(); so does a
        // table with none of levels 1, 3 or 2.
        if (services_.api->GetPerfClockTable(record.handle, kAllLevelsFlags, table.get()) !=
                status::kOk ||
            table->levelCount == 0) {
            return false;
        }
        ReadClockTable(record, *table);
        if (std::none_of(record.levelPresent.begin(), record.levelPresent.end(),
                         [](bool present) { return present; })) {
            return false;
        }
    }
    return true;
}

void GpuTable::ReadClockTable(GpuRecord& record, const PerfClockTable& table) {
    // The driver's counts are clamped to the table's arrays so they are never read past their end.
    const std::uint32_t levels = std::min<std::uint32_t>(table.levelCount, kPerfClockLevels);
    const std::uint32_t domains = std::min<std::uint32_t>(table.domainCount, kPerfClockDomains);
    for (std::uint32_t l = 0; l < levels; ++l) {
        const PerfClockLevel& entry = table.levels[l];
        const int level = LevelFromFlags(entry.flags);
        const int shown = ShownLevelIndex(level);
        if (shown < 0) {
            continue;
        }
        record.levelPresent[static_cast<std::size_t>(shown)] = true;
        for (std::uint32_t d = 0; d < domains; ++d) {
            const PerfClockDomain& clock = entry.domains[d];
            const int domain = DomainIndex(clock.domain);
            // A memory domain missing either bound is skipped whole, current clock included;
            // graphics and processor domains are kept even with zero bounds.
            const bool rangeless = clock.minKhz == 0 || clock.maxKhz == 0;
            if (domain < 0 || (clock.domain == kClockDomainMemory && rangeless)) {
                continue;
            }
            // Ranges are kept by level number 1, 2, 3; current clocks by shown position.
            record.clockRanges[static_cast<std::size_t>(level - 1)]
                              [static_cast<std::size_t>(domain)] =
                ClockRange{clock.minKhz, clock.maxKhz};
            record
                .levelClocksKhz[static_cast<std::size_t>(shown)][static_cast<std::size_t>(domain)] =
                clock.currentKhz;
        }
    }
}

void GpuTable::IdentifyGpu(GpuIndex gpu) {
    GpuRecord& record = Record(gpu);
    // The lock is created here, so LockI2c fails for a GPU before it is identified.
    record.i2cLock = services_.makeLock();
    std::uint32_t deviceId = 0;
    std::uint32_t revision = 0;
    std::uint32_t extDeviceId = 0;
    if (services_.api->GetPciIdentifiers(record.handle, &deviceId, &record.subsystemId, &revision,
                                         &extDeviceId) == status::kOk) {
        // Only when the PCI query succeeds: the upper 16 bits of the device word become
        // pciDeviceId and deviceIdText, and model flags are derived. Otherwise the text stays
        // empty and the flags stay default.
        record.pciDeviceId = static_cast<std::uint16_t>(deviceId >> 16);
        record.deviceIdText = DeviceIdTextOf(deviceId);
        record.modelFlags = DeriveModelFlags(record.pciDeviceId, record.subsystemId);
    }
    if (services_.api->GetRamType(record.handle, &record.ramType) != status::kOk) {
        record.ramType = 0;
    }
    // Probing comes after the lock and model flags are set, both of which the I2C path (LockI2c,
    // BuildTransfer) reads.
    ProbeSlots(gpu);
    // The frame buffer location is asked for with the width but not kept.
    std::uint32_t location = 0;
    if (services_.api->GetFbWidthAndLocation(record.handle, &record.busWidth, &location) !=
        status::kOk) {
        record.busWidth = 0;
    }
}

void GpuTable::StoreLinkRatios(GpuRecord& record) {
    for (std::size_t shown = 0; shown < kShownLevels.size(); ++shown) {
        const auto& clocks = record.levelClocksKhz[shown];
        const std::uint32_t graphics = clocks[static_cast<std::size_t>(ClockDomain::Graphics)];
        const std::uint32_t processor = clocks[static_cast<std::size_t>(ClockDomain::Processor)];
        // Processor clock over graphics clock per shown level; for example 3,300,000 kHz over
        // 1,500,000 kHz gives 2.2. A zero graphics clock gives 0 rather than a division by zero.
        record.linkRatios[shown] =
            graphics == 0 ? 0.0F : static_cast<float>(processor) / static_cast<float>(graphics);
    }
}

std::string GpuTable::DeviceIdText(GpuIndex gpu) const {
    return Contains(gpu) ? Record(gpu).deviceIdText : std::string();
}

std::string GpuTable::BiosVersionText(GpuIndex gpu) const {
    if (!Contains(gpu)) {
        return {};
    }
    // The identity thread writes these texts, so they are read under the same lock and returned as
    // a copy.
    const std::lock_guard lock(biosTextLock_);
    return biosVersionTexts_[gpu];
}

ModelFlags GpuTable::Flags(GpuIndex gpu) const {
    return Contains(gpu) ? Record(gpu).modelFlags : ModelFlags{};
}

bool GpuTable::SlotPresent(GpuIndex gpu, std::size_t slot) const {
    return Contains(gpu) && Record(gpu).SlotPresent(slot);
}

FanControlKind GpuTable::FanKind(GpuIndex gpu) const {
    return Contains(gpu) ? Record(gpu).FanKind() : FanControlKind::NoControllableCooler;
}

FanLevels GpuTable::FanLevelsOf(GpuIndex gpu) const {
    return Contains(gpu) ? Record(gpu).fan : FanLevels{};
}

bool GpuTable::ClockRangeOf(GpuIndex gpu, int level, ClockDomain domain, ClockRange& range) const {
    if (!Contains(gpu) || level < 1 || level > 3) {
        return false;
    }
    range = Record(gpu)
                .clockRanges[static_cast<std::size_t>(level - 1)][static_cast<std::size_t>(domain)];
    return true;
}

float GpuTable::LinkRatio(GpuIndex gpu, int level) const {
    // A GPU not held gives 0; a held GPU asked for a level other than 1, 2 or 3 gives 2.2.
    const int shown = ShownLevelIndex(level);
    constexpr float kDefaultRatio = 2.2F;
    if (!Contains(gpu)) {
        return 0.0F;  // no GPU, no ratio
    }
    return shown < 0 ? kDefaultRatio : Record(gpu).linkRatios[static_cast<std::size_t>(shown)];
}

DriverStatus GpuTable::FullName(GpuIndex gpu, std::string& name) {
    if (!Contains(gpu)) {
        return status::kInvalidArgument;
    }
    // The buffer is zeroed before the call, so a driver text missing its terminator is still cut
    // at the first zero byte or by PrintableDriverText.
    std::array<char, kDriverTextLength> text{};
    const DriverStatus result = services_.api->GetFullName(Record(gpu).handle, text.data());
    if (result == status::kOk) {
        name = PrintableDriverText(text);
    }
    return result;
}

DriverStatus GpuTable::VideoBiosVersion(GpuIndex gpu, std::string& version) {
    if (!Contains(gpu)) {
        return status::kInvalidArgument;
    }
    std::array<char, kDriverTextLength> text{};
    const DriverStatus result =
        services_.api->GetVbiosVersionString(Record(gpu).handle, text.data());
    if (result == status::kOk) {
        version = PrintableDriverText(text);
        // Upper-cased after the control characters are replaced; passing each byte as unsigned
        // char keeps toupper away from negative values.
        std::transform(version.begin(), version.end(), version.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    return result;
}

// --- I2C ---------------------------------------------------------------------------------------

I2cTransfer GpuTable::BuildTransfer(GpuIndex gpu, I2cTarget target) const {
    // No index or slot check here; Transfer checks both before building.
    const GpuRecord& record = Record(gpu);
    I2cTransfer transfer;
    // Zeroing the whole structure leaves the version-3 fields at 0 when the older, shorter layout
    // is sent.
    std::memset(&transfer, 0, sizeof(transfer));
    transfer.displayMask = 1;
    bool useVersion3 = false;
    std::uint8_t portId = 0;
    // A slot target takes its port and address from the record; a port-id slot switches to 100 and
    // uses version 3 with port id 1 only when the model flags ask for it. A bus target always runs
    // at 100 and uses version 3 for every port except 2; for example Bus(2, address) sends the
    // older layout.
    if (target.bySlot) {
        const I2cSlot& slot = record.i2cSlots[target.slot];
        transfer.isDdcPort = slot.ddcPort;
        transfer.deviceAddress = slot.address;
        transfer.speed = kSlotSpeed;
        if (IsPortIdSlot(target.slot)) {
            transfer.speed = kControllerSpeed;
            useVersion3 = record.modelFlags.UsesPortIdForOnCardControllers();
            portId = 1;
        }
    } else {
        transfer.isDdcPort = target.port;
        transfer.deviceAddress = target.address;
        transfer.speed = kControllerSpeed;
        useVersion3 = target.port != 2;
        portId = target.port;
    }
    if (useVersion3) {
        transfer.version = MakeStructVersion(kI2cTransferV3Size, kI2cTransferVersion);
        transfer.portId = portId;
        transfer.isPortIdSet = 1;
        // The version-3 layout also carries the speed in its own field, given the same value.
        transfer.speedKhz = transfer.speed;
    } else {
        transfer.version = MakeStructVersion(kI2cTransferV1Size, kI2cTransferOlderVersion);
    }
    return transfer;
}

bool GpuTable::LockI2c(GpuIndex gpu) {
    if (!Contains(gpu)) {
        return false;
    }
    GpuRecord& record = Record(gpu);
    // A null lock (GPU not yet identified) counts as not locked; otherwise this waits up to
    // kI2cLockTimeout, 2000 ms.
    return record.i2cLock && record.i2cLock->TryLockFor(kI2cLockTimeout);
}

void GpuTable::UnlockI2c(GpuIndex gpu) {
    // Unchecked: callers reach this only after a successful LockI2c, either in Transfer or from a
    // transaction holding the lock.
    Record(gpu).i2cLock->Unlock();
}

DriverStatus GpuTable::Transfer(Direction direction, GpuIndex gpu, I2cTarget target,
                                std::span<const std::uint8_t> reg, std::span<std::uint8_t> data,
                                Locking locking) {
    // Only slot targets are range-checked; an explicit bus address is passed through as given.
    if (!Contains(gpu) || (target.bySlot && target.slot >= kI2cSlotCount)) {
        return status::kInvalidArgument;
    }
    GpuRecord& record = Record(gpu);
    // When a transaction already holds the lock, locking again here would wait on itself until the
    // timeout.
    if (locking == Locking::PerTransfer && !LockI2c(gpu)) {
        return status::kError;
    }
    I2cTransfer transfer = BuildTransfer(gpu, target);
    transfer.registerBytes = reg.data();
    transfer.registerSize = static_cast<std::uint8_t>(reg.size());
    transfer.data = data.data();
    transfer.dataSize = static_cast<std::uint32_t>(data.size());
    std::uint32_t unused = 0;
    DriverStatus result = status::kOk;
    // The plain driver call is tried first and the Ex call only when it fails, so the returned
    // status is the Ex call's in that case; the Ex call's extra output is ignored.
    if (direction == Direction::Read) {
        result = services_.api->I2cRead(record.handle, &transfer);
        if (result != status::kOk) {
            result = services_.api->I2cReadEx(record.handle, &transfer, &unused);
        }
    } else {
        result = services_.api->I2cWrite(record.handle, &transfer);
        if (result != status::kOk) {
            result = services_.api->I2cWriteEx(record.handle, &transfer, &unused);
        }
    }
    // The lock is released whatever the driver answered.
    if (locking == Locking::PerTransfer) {
        UnlockI2c(gpu);
    }
    return result;
}

DriverStatus GpuTable::I2cRead(GpuIndex gpu, I2cTarget target, std::span<const std::uint8_t> reg,
                               std::span<std::uint8_t> data) {
    return Transfer(Direction::Read, gpu, target, reg, data);
}

DriverStatus GpuTable::I2cWrite(GpuIndex gpu, I2cTarget target, std::span<const std::uint8_t> reg,
                                std::span<const std::uint8_t> data) {
    return WriteTransfer(gpu, target, reg, data, Locking::PerTransfer);
}

DriverStatus GpuTable::WriteTransfer(GpuIndex gpu, I2cTarget target,
                                     std::span<const std::uint8_t> reg,
                                     std::span<const std::uint8_t> data, Locking locking) {
    // The driver's transfer description carries one data pointer for both directions; a write
    // never stores through it.
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    return Transfer(Direction::Write, gpu, target, reg, bytes, locking);
}

DriverStatus GpuTable::ReadRegister(GpuIndex gpu, std::size_t slot, std::uint8_t reg,
                                    std::uint8_t& value) {
    const std::uint8_t regBytes[] = {reg};
    std::uint8_t byte = 0;
    // The caller's value is left untouched unless the read succeeds.
    const DriverStatus result = I2cRead(gpu, I2cTarget::Slot(slot), regBytes, {&byte, 1});
    if (result == status::kOk) {
        value = byte;
    }
    return result;
}

DriverStatus GpuTable::WriteRegister(GpuIndex gpu, std::size_t slot, std::uint8_t reg,
                                     std::uint8_t value) {
    const std::uint8_t regBytes[] = {reg};
    const std::uint8_t byte[] = {value};
    return I2cWrite(gpu, I2cTarget::Slot(slot), regBytes, byte);
}

// --- what readings keep ------------------------------------------------------------------------

ClockCurveState GpuTable::CurveStateOf(GpuIndex gpu) const {
    if (!Contains(gpu)) {
        return {};
    }
    const std::lock_guard lock(readingsLock_);
    // Returned as a copy under the lock, so the caller sees one consistent state while readings
    // keep updating.
    return kept_[gpu].curve;
}

void GpuTable::KeepCoolerSettings(GpuIndex gpu, const CoolerSettings& settings) {
    if (!Contains(gpu)) {
        return;
    }
    const std::lock_guard lock(readingsLock_);
    kept_[gpu].coolerCopy = settings;
}

std::optional<CoolerSettings> GpuTable::CoolerSettingsCopy(GpuIndex gpu) const {
    if (!Contains(gpu)) {
        return std::nullopt;
    }
    const std::lock_guard lock(readingsLock_);
    return kept_[gpu].coolerCopy;
}

void GpuTable::KeepFanCapability(GpuIndex gpu, const KeptAnswer<FanCapability>& answer) {
    if (!Contains(gpu)) {
        return;
    }
    const std::lock_guard lock(readingsLock_);
    kept_[gpu].fanCapability = answer;
}

std::optional<KeptAnswer<FanCapability>> GpuTable::FanCapabilityCopy(GpuIndex gpu) const {
    if (!Contains(gpu)) {
        return std::nullopt;
    }
    const std::lock_guard lock(readingsLock_);
    return kept_[gpu].fanCapability;
}

void GpuTable::KeepFanCoolersInfo(GpuIndex gpu, const KeptAnswer<FanCoolersInfo>& answer) {
    if (!Contains(gpu)) {
        return;
    }
    const std::lock_guard lock(readingsLock_);
    kept_[gpu].fanCoolersInfo = answer;
}

std::optional<KeptAnswer<FanCoolersInfo>> GpuTable::FanCoolersInfoCopy(GpuIndex gpu) const {
    if (!Contains(gpu)) {
        return std::nullopt;
    }
    const std::lock_guard lock(readingsLock_);
    return kept_[gpu].fanCoolersInfo;
}

// Only the fan capability and fan-cooler answers are cleared; curve states and cooler copies stay
// across enumerations.
void GpuTable::ForgetFixedFanInfo() {
    const std::lock_guard lock(readingsLock_);
    for (KeptReadings& kept : kept_) {
        kept.fanCapability.reset();
        kept.fanCoolersInfo.reset();
    }
}

void GpuTable::KeepCoolerLevel(GpuIndex gpu, std::int32_t percent) {
    if (Contains(gpu)) {
        // A single atomic word, so it is stored without the readings lock.
        coolerLevelPercent_[gpu].store(percent);
    }
}

std::int32_t GpuTable::CoolerLevelPercent(GpuIndex gpu) const {
    // -1 ("unknown") for a GPU not in the table, the same value a held GPU starts with.
    return Contains(gpu) ? coolerLevelPercent_[gpu].load() : -1;
}

void GpuTable::KeepDefaultPower(GpuIndex gpu, std::uint32_t percentX1000) {
    if (Contains(gpu)) {
        defaultPowerPercentX1000_[gpu].store(percentX1000);
    }
}

std::uint32_t GpuTable::DefaultPowerPercentX1000(GpuIndex gpu) const {
    // 0 for a GPU not in the table, the same as before any limits reading.
    return Contains(gpu) ? defaultPowerPercentX1000_[gpu].load() : 0;
}

}  // namespace orvexa
