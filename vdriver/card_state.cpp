/*
 * Saves and restores the adjustable state of one virtual GPU as a flat byte encoding: power and
 * thermal policy limits, the manual fan level, the clock controls, and the registers of attached
 * devices. EncodeCardState writes the fields in a fixed order, EncodedCardSize mirrors that order,
 * and DecodeCardState reads it back. Every list carries a count that must equal the card's current
 * length, and CardLayoutFingerprint hashes those lengths together with device ports and addresses.
 * Decoding reads everything into a KeptCard and checks it against the card's limits first, so the
 * card changes only when the whole encoding is accepted.
 */
#include "vdriver/card_state.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#include "vdriver/virtual_driver.h"

namespace orvexa::vdriver {
namespace {

// During decode, the over-voltage percent may be at most this value, and a manual fan level must
// lie from 0 to kMaxFanLevelPercent.
constexpr std::uint32_t kMaxOverVoltagePercent = 100;
constexpr double kMaxFanLevelPercent = 100.0;
// The voltage table's write limits, as the driver checks a table write.
constexpr std::int64_t kLowestTableVoltageMv = 500;
constexpr std::int64_t kHighestTableVoltageMv = 2000;

// A kept value is one the card could have reached: its value now (a card starts from its
// description, which may lie outside what a write may set) or one inside the limits a write
// is checked against. Compared in 64 bits, so no encoded number wraps into range.
bool Reachable(std::int64_t kept, std::int64_t now, std::int64_t lowest, std::int64_t highest) {
    // Worked example: with limits 500 to 2000 and a current value of 2400, the values 2400 and
    // 1000 pass but 2500 fails.
    return kept == now || (kept >= lowest && kept <= highest);
}

// An unchanged delta always passes. A changed delta needs a range that is both editable and holds
// the new value.
bool DeltaReachable(std::int32_t kept, std::int32_t now, const DeltaRange& range) {
    return kept == now || (range.Editable() && range.Holds(kept));
}

// Appends plain values to the encoding.
class Writer {
  public:
    // Clears the target vector first, so each encoding starts empty in the caller's storage.
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) { out_.clear(); }

    template <typename T>
    void Put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        // Grows the vector by the value's size and copies in the value's bytes as they sit in
        // memory.
        const auto at = out_.size();
        out_.resize(at + sizeof(T));
        std::memcpy(out_.data() + at, &value, sizeof(T));
    }
    void PutBytes(std::span<const std::uint8_t> bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

  private:
    std::vector<std::uint8_t>& out_;
};

// Takes plain values off the encoding; every take fails once the bytes run out.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <typename T>
    bool Take(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        // at_ only advances by amounts already checked against the size, so this subtraction
        // cannot underflow. A short remainder fails the take without moving at_.
        if (bytes_.size() - at_ < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    // A count written before a list: it must be the card's own.
    bool TakeCount(std::size_t expected) {
        // Reads a 32-bit count and accepts only the card's own count, so an encoding made for a
        // differently shaped card fails here.
        std::uint32_t count = 0;
        return Take(count) && count == expected;
    }
    bool TakeBytes(std::span<std::uint8_t> out) {
        if (bytes_.size() - at_ < out.size()) {
            return false;
        }
        std::memcpy(out.data(), bytes_.data() + at_, out.size());
        at_ += out.size();
        return true;
    }
    // DecodeCardState requires AtEnd, so any trailing bytes reject the whole encoding.
    [[nodiscard]] bool AtEnd() const { return at_ == bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// The kept state of one card, read whole and checked before anything is put back.
struct KeptCard {
    // power and thermal are sized from the card, clocks starts as a copy of the card's controls,
    // and registers holds one block per device in device order.
    std::vector<PowerPolicyState> power;
    std::vector<ThermalPolicyState> thermal;
    std::optional<double> manualFanLevel;
    ClockState clocks;
    std::vector<std::array<std::uint8_t, kCardDeviceRegisters>> registers;
};

// Reads power policies, thermal policies, then the fan flag and level. A short read, a count
// mismatch, a flag above 1 or a fan level out of range makes it return false.
bool ReadPolicies(Reader& in, const VirtualGpu& gpu, KeptCard& out) {
    if (!in.TakeCount(gpu.model.PowerPolicies().size())) {
        return false;
    }
    out.power.resize(gpu.model.PowerPolicies().size());
    for (PowerPolicyState& p : out.power) {
        if (!in.Take(p.limitPercentX1000) || !in.Take(p.flags)) {
            return false;
        }
    }
    if (!in.TakeCount(gpu.model.ThermalPolicies().size())) {
        return false;
    }
    out.thermal.resize(gpu.model.ThermalPolicies().size());
    for (ThermalPolicyState& p : out.thermal) {
        if (!in.Take(p.limit) || !in.Take(p.flags)) {
            return false;
        }
    }
    std::uint8_t manual = 0;
    double level = 0;
    // The level is read even when the flag is 0, because the encoder always writes it.
    if (!in.Take(manual) || !in.Take(level) || manual > 1) {
        return false;
    }
    if (manual == 1) {
        // isfinite rejects NaN, which compares false against both bounds and would otherwise pass
        // the range test, as well as infinities.
        if (!std::isfinite(level) || level < 0 || level > kMaxFanLevelPercent) {
            return false;
        }
        out.manualFanLevel = level;
    }
    return true;
}

// The list must already hold the card's length, and its values are overwritten in place.
template <typename T>
bool ReadList(Reader& in, std::vector<T>& list) {
    if (!in.TakeCount(list.size())) {
        return false;
    }
    for (T& value : list) {
        if (!in.Take(value)) {
            return false;
        }
    }
    return true;
}

bool ReadClocks(Reader& in, const VirtualGpu& gpu, KeptCard& out) {
    ClockState& state = out.clocks;
    state = gpu.model.ClockControls();  // the lists keep the card's own lengths
    // An overVoltagePercent above 100 rejects the encoding as soon as it is read.
    if (!in.Take(state.graphicsDeltaKhz) || !in.Take(state.memoryDeltaKhz) ||
        !in.Take(state.baseVoltageDeltaUv) || !in.Take(state.overVoltageDeltaUv) ||
        !in.Take(state.overVoltagePercent) || state.overVoltagePercent > kMaxOverVoltagePercent) {
        return false;
    }
    if (!in.TakeCount(state.locks.size())) {
        return false;
    }
    // Lock entries overwrite the copied locks one by one. Any lock field the encoding does not
    // carry keeps the card's value.
    for (ClockLockState& lock : state.locks) {
        if (!in.Take(lock.lockId) || !in.Take(lock.lockType) || !in.Take(lock.value)) {
            return false;
        }
    }
    return ReadList(in, state.curveOffsetsKhz) && ReadList(in, state.levelVoltagesMv);
}

// Each device's port and address must match the card's device at the same position, followed by
// its full register block.
bool ReadDevices(Reader& in, const VirtualGpu& gpu, KeptCard& out) {
    if (!in.TakeCount(gpu.devices.size())) {
        return false;
    }
    out.registers.resize(gpu.devices.size());
    for (std::size_t d = 0; d < gpu.devices.size(); ++d) {
        std::uint8_t port = 0;
        std::uint8_t address = 0;
        if (!in.Take(port) || !in.Take(address) || port != gpu.devices[d]->Port() ||
            address != gpu.devices[d]->Address() || !in.TakeBytes(out.registers[d])) {
            return false;
        }
    }
    return true;
}

// Checks each kept limit against the description's minimum and maximum, but lets the card's
// current value through unchanged. A kept policy with no described limits fails.
bool PoliciesWithinLimits(const KeptCard& kept, const VirtualGpu& gpu) {
    const PowerDescription& power = gpu.model.Power();
    for (std::size_t i = 0; i < kept.power.size(); ++i) {
        if (i >= power.powerPolicies.size() ||
            !Reachable(
                kept.power[i].limitPercentX1000, gpu.model.PowerPolicies()[i].limitPercentX1000,
                power.powerPolicies[i].minPercentX1000, power.powerPolicies[i].maxPercentX1000)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < kept.thermal.size(); ++i) {
        if (i >= power.thermalPolicies.size() ||
            !Reachable(kept.thermal[i].limit, gpu.model.ThermalPolicies()[i].limit,
                       power.thermalPolicies[i].minLimit, power.thermalPolicies[i].maxLimit)) {
            return false;
        }
    }
    return true;
}

// Worked example: with graphicsPoints 3, curve points 0 to 2 use the graphics curve range and
// point 3 onward uses the memory range. A fixed point may not change at all.
bool ClocksWithinLimits(const ClockState& kept, const VirtualGpu& gpu) {
    const ClockCapabilities& caps = gpu.model.Clocks();
    const ClockState& now = gpu.model.ClockControls();
    if (!DeltaReachable(kept.graphicsDeltaKhz, now.graphicsDeltaKhz, caps.graphicsDeltaKhz) ||
        !DeltaReachable(kept.memoryDeltaKhz, now.memoryDeltaKhz, caps.memoryDeltaKhz) ||
        !DeltaReachable(kept.baseVoltageDeltaUv, now.baseVoltageDeltaUv, caps.baseVoltageDeltaUv) ||
        !DeltaReachable(kept.overVoltageDeltaUv, now.overVoltageDeltaUv, caps.overVoltageDeltaUv)) {
        return false;
    }
    for (std::size_t p = 0; p < kept.curveOffsetsKhz.size(); ++p) {
        const auto point = static_cast<std::uint32_t>(p);
        const DeltaRange& range =
            point < caps.graphicsPoints ? caps.curveGraphicsDeltaKhz : caps.curveMemoryDeltaKhz;
        const std::int32_t offset = kept.curveOffsetsKhz[p];
        if (offset != now.curveOffsetsKhz[p] &&
            (caps.IsFixedPoint(point) || !range.Holds(offset))) {
            return false;
        }
    }
    // Table voltages use the fixed write limits of 500 to 2000 mV, again letting a current value
    // stand.
    for (std::size_t i = 0; i < kept.levelVoltagesMv.size(); ++i) {
        if (!Reachable(kept.levelVoltagesMv[i], now.levelVoltagesMv[i], kLowestTableVoltageMv,
                       kHighestTableVoltageMv)) {
            return false;
        }
    }
    return true;
}

// Called only after every read and check has passed, so a rejected encoding leaves the card
// unchanged.
void PutBack(const KeptCard& kept, VirtualGpu& gpu) {
    for (std::size_t i = 0; i < kept.power.size(); ++i) {
        gpu.model.SetPowerPolicy(i, kept.power[i]);
    }
    for (std::size_t i = 0; i < kept.thermal.size(); ++i) {
        gpu.model.SetThermalPolicy(i, kept.thermal[i]);
    }
    gpu.model.SetManualFanLevel(kept.manualFanLevel);
    // A voltage-table write the driver was told to expect stays this process's own business.
    const bool prepared = gpu.model.ClockControls().voltageTableWritePrepared;
    // Assigning the whole struct restores every clock field, and the next line then puts the
    // card's prepared flag back on top.
    gpu.model.ClockControls() = kept.clocks;
    gpu.model.ClockControls().voltageTableWritePrepared = prepared;
    for (std::size_t d = 0; d < kept.registers.size(); ++d) {
        for (std::size_t r = 0; r < kCardDeviceRegisters; ++r) {
            // Each device register index is written back one at a time through Poke.
            gpu.devices[d]->Poke(static_cast<std::uint8_t>(r), kept.registers[d][r]);
        }
    }
}

// Writes a 32-bit count followed by each value, the form ReadList expects.
template <typename T>
void PutList(Writer& out, const std::vector<T>& list) {
    out.Put(static_cast<std::uint32_t>(list.size()));
    for (const T& value : list) {
        out.Put(value);
    }
}

// FNV-1a over the values that shape the encoding.
class Fingerprint {
  public:
    // Feeds the value's eight bytes low byte first, so the same number hashes the same whatever
    // type it came from.
    void Add(std::uint64_t value) {
        constexpr std::uint64_t kPrime = 0x100000001b3ULL;
        for (int byte = 0; byte < 8; ++byte) {
            hash_ = (hash_ ^ ((value >> (byte * 8)) & 0xFFU)) * kPrime;
        }
    }
    [[nodiscard]] std::uint64_t Value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

// Must match EncodeCardState byte for byte. The deltas and each lock field are counted at 4 bytes,
// and a device entry is its port, its address and its register block. Worked example: one power
// policy and every other list empty give 4+8+4+9+20+4+4+4+4 = 61 bytes.
std::size_t EncodedCardSize(const VirtualGpu& gpu) {
    const ClockState& clocks = gpu.model.ClockControls();
    constexpr std::size_t kCount = sizeof(std::uint32_t);
    constexpr std::size_t kPolicy = 2 * sizeof(std::uint32_t);
    constexpr std::size_t kFan = sizeof(std::uint8_t) + sizeof(double);
    constexpr std::size_t kDeltas = 5 * sizeof(std::uint32_t);
    constexpr std::size_t kLock = 3 * sizeof(std::uint32_t);
    constexpr std::size_t kDevice = 2 + kCardDeviceRegisters;
    return kCount + gpu.model.PowerPolicies().size() * kPolicy + kCount +
           gpu.model.ThermalPolicies().size() * kPolicy + kFan + kDeltas + kCount +
           clocks.locks.size() * kLock + kCount + clocks.curveOffsetsKhz.size() * 4 + kCount +
           clocks.levelVoltagesMv.size() * 4 + kCount + gpu.devices.size() * kDevice;
}

// The field order here is the decode order: policies, fan, clock deltas, locks, curve offsets,
// table voltages, devices.
void EncodeCardState(const VirtualGpu& gpu, std::vector<std::uint8_t>& out) {
    Writer writer(out);
    writer.Put(static_cast<std::uint32_t>(gpu.model.PowerPolicies().size()));
    for (const PowerPolicyState& p : gpu.model.PowerPolicies()) {
        writer.Put(p.limitPercentX1000);
        writer.Put(p.flags);
    }
    writer.Put(static_cast<std::uint32_t>(gpu.model.ThermalPolicies().size()));
    for (const ThermalPolicyState& p : gpu.model.ThermalPolicies()) {
        writer.Put(p.limit);
        writer.Put(p.flags);
    }
    const std::optional<double> fan = gpu.model.ManualFanLevel();
    // The fan level is written even when no manual level is set, as 0.0, so the layout stays
    // fixed.
    writer.Put(static_cast<std::uint8_t>(fan ? 1 : 0));
    writer.Put(fan.value_or(0.0));
    const ClockState& clocks = gpu.model.ClockControls();
    writer.Put(clocks.graphicsDeltaKhz);
    writer.Put(clocks.memoryDeltaKhz);
    writer.Put(clocks.baseVoltageDeltaUv);
    writer.Put(clocks.overVoltageDeltaUv);
    writer.Put(clocks.overVoltagePercent);
    writer.Put(static_cast<std::uint32_t>(clocks.locks.size()));
    for (const ClockLockState& lock : clocks.locks) {
        writer.Put(lock.lockId);
        writer.Put(lock.lockType);
        writer.Put(lock.value);
    }
    PutList(writer, clocks.curveOffsetsKhz);
    PutList(writer, clocks.levelVoltagesMv);
    writer.Put(static_cast<std::uint32_t>(gpu.devices.size()));
    // One register buffer is reused for every device. Each fill overwrites every index before the
    // buffer is appended.
    std::array<std::uint8_t, kCardDeviceRegisters> registers{};
    for (const auto& device : gpu.devices) {
        writer.Put(device->Port());
        writer.Put(device->Address());
        for (std::size_t r = 0; r < kCardDeviceRegisters; ++r) {
            registers[r] = device->Peek(static_cast<std::uint8_t>(r));
        }
        writer.PutBytes(registers);
    }
}

// All reads and limit checks run before PutBack, so a false result leaves the card untouched.
bool DecodeCardState(std::span<const std::uint8_t> bytes, VirtualGpu& gpu) {
    Reader in(bytes);
    KeptCard kept;
    if (!ReadPolicies(in, gpu, kept) || !ReadClocks(in, gpu, kept) || !ReadDevices(in, gpu, kept) ||
        !in.AtEnd() || !PoliciesWithinLimits(kept, gpu) || !ClocksWithinLimits(kept.clocks, gpu)) {
        return false;
    }
    PutBack(kept, gpu);
    return true;
}

// Hashes the GPU count and, for each GPU in order, every list length that fixes the encoding's
// size, plus each device's port shifted left 8 bits OR'd with its address.
std::uint64_t CardLayoutFingerprint(const std::vector<std::unique_ptr<VirtualGpu>>& gpus) {
    Fingerprint print;
    print.Add(gpus.size());
    for (const auto& gpu : gpus) {
        const ClockState& clocks = gpu->model.ClockControls();
        print.Add(gpu->model.PowerPolicies().size());
        print.Add(gpu->model.ThermalPolicies().size());
        print.Add(clocks.locks.size());
        print.Add(clocks.curveOffsetsKhz.size());
        print.Add(clocks.levelVoltagesMv.size());
        print.Add(gpu->devices.size());
        for (const auto& device : gpu->devices) {
            print.Add((static_cast<std::uint64_t>(device->Port()) << 8U) | device->Address());
        }
    }
    return print.Value();
}

}  // namespace orvexa::vdriver
