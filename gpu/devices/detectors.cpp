/*
 * Probes a GPU's on-card I2C slots, one row per slot, for the device classes that speak to them.
 * Each row pairs a slot with its addresses, the PCI device ids it applies to, and a probe
 * function. A probe either matches an identity byte, checks that a register can be read, or writes
 * a register and reads it back. SlotDetectors hands out the fixed table, and AppliesTo decides per
 * GPU whether a row is tried at all.
 */
#include "gpu/devices/detectors.h"

#include <algorithm>

#include "gpu/devices/slot0_fan_controller.h"
#include "gpu/devices/slot1_fan_controller.h"
#include "gpu/devices/voltage_controllers.h"

namespace orvexa {
namespace {

// Whether a write-back test changes the value it writes, or writes the one it read.
enum class WriteBack { Changed, Same };

template <typename Register>
constexpr std::uint8_t Byte(Register reg) {
    return static_cast<std::uint8_t>(reg);
}

// Fails both when the read fails and when the byte differs, so a bus error never counts as a
// match.
bool ReadsAs(I2cBus& bus, OnCardSlot slot, std::uint8_t reg, std::uint8_t expected) {
    std::uint8_t value = 0;
    return bus.ReadByte(I2cTarget::Slot(slot), reg, value) == status::kOk && value == expected;
}

// Only tests that something answers at the register; the value read is ignored.
bool Readable(I2cBus& bus, OnCardSlot slot, std::uint8_t reg) {
    std::uint8_t value = 0;
    return bus.ReadByte(I2cTarget::Slot(slot), reg, value) == status::kOk;
}

// Reads v, writes v (or a changed value), and reads it back. A changed value is put back
// afterwards, so probing leaves the controller as it was found.
bool WritableRegister(I2cBus& bus, OnCardSlot slot, std::uint8_t reg, WriteBack writeBack) {
    const I2cTarget target = I2cTarget::Slot(slot);
    std::uint8_t original = 0;
    if (bus.ReadByte(target, reg, original) != status::kOk) {
        return false;
    }
    // The changed probe is one below the original, or 1 when the original is 0: 5 gives 4, and 0
    // gives 1. A register that stores only one value therefore cannot pass by chance.
    const bool change = writeBack == WriteBack::Changed;
    const std::uint8_t probe =
        change ? static_cast<std::uint8_t>(original != 0 ? original - 1 : 1) : original;
    std::uint8_t readBack = 0;
    const bool writable = bus.WriteByte(target, reg, probe) == status::kOk &&
                          bus.ReadByte(target, reg, readBack) == status::kOk && readBack == probe;
    // The original is restored only when the read-back matched the probe.
    if (change && writable) {
        IgnoreStatus(bus.WriteByte(target, reg, original), "the probe's answer is already known");
    }
    return writable;
}

// This is the only probe that uses the address, since the slot-0 controller is tried at each
// address in its own list.
bool ProbeSlot0(I2cBus& bus, OnCardSlot /*slot*/, std::uint8_t address) {
    return Slot0FanController(bus).Answers(address);
}

// The slot-1 controller is identified through its Standard register base.
bool ProbeSlot1(I2cBus& bus, OnCardSlot /*slot*/, std::uint8_t /*address*/) {
    return Slot1FanController(bus, Slot1FanController::RegisterBase::Standard).Identifies();
}

bool ProbeVid(I2cBus& bus, OnCardSlot slot, std::uint8_t /*address*/) {
    return ReadsAs(bus, slot, Byte(VidController::Register::Identity), 0x0A);
}

bool ProbeLatchedVid(I2cBus& bus, OnCardSlot slot, std::uint8_t /*address*/) {
    return ReadsAs(bus, slot, Byte(LatchedVidController::Register::Identity), 0x0C);
}

// The slot-3 GPU voltage step is moved by one and then restored.
bool ProbeGpuVoltageAt60(I2cBus& bus, OnCardSlot slot, std::uint8_t /*address*/) {
    return WritableRegister(bus, slot, Byte(ControllerAt60::Register::VoltageStep),
                            WriteBack::Changed);
}

// The memory-voltage controller gets its own value back, so the memory voltage never moves while
// the card is probed.
bool ProbeMemoryVoltageAt60(I2cBus& bus, OnCardSlot slot, std::uint8_t /*address*/) {
    return WritableRegister(bus, slot, Byte(ControllerAt60::Register::VoltageStep),
                            WriteBack::Same);
}

bool ProbeAt10(I2cBus& bus, OnCardSlot slot, std::uint8_t /*address*/) {
    return Readable(bus, slot, Byte(ControllerAt10::Register::Presence));
}

// Unlike slot 6, slot 12's memory voltage register is probed with a changed value.
bool ProbeMemoryVoltageAt10(I2cBus& bus, OnCardSlot slot, std::uint8_t /*address*/) {
    return WritableRegister(bus, slot, Byte(ControllerAt10::Register::MemoryVoltage),
                            WriteBack::Changed);
}

bool ProbeAuxiliaryAt10(I2cBus& bus, OnCardSlot slot, std::uint8_t /*address*/) {
    return Readable(bus, slot, Byte(ControllerAt10::Register::Auxiliary));
}

bool ProbeD8(I2cBus& bus, OnCardSlot slot, std::uint8_t /*address*/) {
    return Readable(bus, slot, Byte(ControllerAtD8::Register::Page));
}

// Only register 0x01 is read and nothing is written, which suits the read-only devices behind
// these rows.
bool ProbeMonitor(I2cBus& bus, OnCardSlot slot, std::uint8_t /*address*/) {
    return Readable(bus, slot, 0x01);
}

// The three slot-7 ids also appear in the slot-6 list, and 0x13C2 and 0x13C0 appear in both the
// slot-6 and slot-12 lists.
constexpr std::array<std::uint16_t, 3> kSlot2Ids{0x05E2, 0x05E3, 0x05E6};
constexpr std::array<std::uint16_t, 3> kSlot3Ids{0x0CA3, 0x0DE0, 0x0DE1};
constexpr std::array<std::uint16_t, 20> kSlot6Ids{
    0x0E22, 0x1200, 0x1244, 0x1080, 0x1180, 0x11C0, 0x1004, 0x1005, 0x100A, 0x1187,
    0x1007, 0x1184, 0x13C2, 0x13C0, 0x17C8, 0x1B80, 0x1B81, 0x1B06, 0x1B82, 0x1E07};
constexpr std::array<std::uint16_t, 3> kSlot7Ids{0x0E22, 0x1200, 0x1244};
constexpr std::array<std::uint16_t, 6> kSlot12Ids{0x1380, 0x13C2, 0x13C0, 0x1401, 0x1C02, 0x1C03};
// An empty id list makes AppliesTo true for every GPU.
constexpr std::span<const std::uint16_t> kEveryGpu{};

// Several slots share an address: 3 and 6 use 0x60, 5, 12 and 13 use 0x10, and 2 and 7 use 0xE0.
// Their id lists and probes tell them apart, and a second address of 0 means the row has only one.
constexpr std::array<SlotDetector, 14> kDetectors{{
    {kSlot3Controller, {0x60, 0}, kSlot3Ids, ProbeGpuVoltageAt60, OnCardDevice::ControllerAt60},
    {kSlot0FanController, Slot0FanController::kAddresses, kEveryGpu, ProbeSlot0,
     OnCardDevice::Slot0FanController},
    {kSlot1FanController,
     {Slot1FanController::kAddress, 0},
     kEveryGpu,
     ProbeSlot1,
     OnCardDevice::Slot1FanController},
    {kSlot2VidController, {0xE0, 0}, kSlot2Ids, ProbeVid, OnCardDevice::VidController},
    {kSlot5Controller, {0x10, 0}, kEveryGpu, ProbeAt10, OnCardDevice::ControllerAt10},
    {kSlot6Controller, {0x60, 0}, kSlot6Ids, ProbeMemoryVoltageAt60, OnCardDevice::ControllerAt60},
    {kSlot12Controller,
     {0x10, 0},
     kSlot12Ids,
     ProbeMemoryVoltageAt10,
     OnCardDevice::ControllerAt10},
    {kSlot13Controller, {0x10, 0}, kEveryGpu, ProbeAuxiliaryAt10, OnCardDevice::ControllerAt10},
    {kSlot7VidController,
     {0xE0, 0},
     kSlot7Ids,
     ProbeLatchedVid,
     OnCardDevice::LatchedVidController},
    {kSlot8Device, {0x30, 0}, kEveryGpu, ProbeMonitor, OnCardDevice::Monitor},
    {kSlot9CurrentSense, {0x90, 0}, kEveryGpu, ProbeMonitor, OnCardDevice::Monitor},
    {kSlot10CurrentSense, {0x92, 0}, kEveryGpu, ProbeMonitor, OnCardDevice::Monitor},
    {kSlot11CurrentSense, {0x94, 0}, kEveryGpu, ProbeMonitor, OnCardDevice::Monitor},
    {kSlot14ControllerAtD8, {0xD8, 0}, kEveryGpu, ProbeD8, OnCardDevice::ControllerAtD8},
}};

}  // namespace

bool SlotDetector::AppliesTo(std::uint16_t pciDeviceId) const {
    // Linear search; the lists are at most 20 ids long.
    return deviceIds.empty() ||
           std::find(deviceIds.begin(), deviceIds.end(), pciDeviceId) != deviceIds.end();
}

std::span<const SlotDetector> SlotDetectors() {
    // The span views a constexpr array with static storage, so it stays valid for the whole
    // program.
    return kDetectors;
}

}  // namespace orvexa
