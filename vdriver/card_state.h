// What the program's writes change on a virtual card, as a compact run of plain bytes: the power
// and thermal policies, the manual fan level, the clock controls (deltas, locks, curve offsets,
// level voltages, over-voltage) and every device's 256 registers. Real cards keep these until
// the machine restarts, so every program on the machine sees the same values; the shared cards
// (shared_cards.h) carry this encoding from one process to the next.
//
// The encoding is host-endian and belongs to one card layout. Decoding checks every count
// against the card it is put on and every value against its range, and puts back nothing at all
// when one thing does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace orvexa::vdriver {

struct VirtualGpu;

// The registers a device keeps; every device model has this many.
constexpr std::size_t kCardDeviceRegisters = 256;

// The bytes EncodeCardState writes for this card; fixed for the card's layout.
[[nodiscard]] std::size_t EncodedCardSize(const VirtualGpu& gpu);

// Replaces `out` with the card's kept state; `out` keeps its capacity between calls.
void EncodeCardState(const VirtualGpu& gpu, std::vector<std::uint8_t>& out);

// Puts the kept state back on the card; false, and the card untouched, when the bytes do not
// fit it.
[[nodiscard]] bool DecodeCardState(std::span<const std::uint8_t> bytes, VirtualGpu& gpu);

// A digest of what the encoding depends on, per card: the counts of policies, locks, curve
// points and level voltages, and each device's port and address. Two processes whose cards have
// the same fingerprint can share their state.
[[nodiscard]] std::uint64_t CardLayoutFingerprint(
    const std::vector<std::unique_ptr<VirtualGpu>>& gpus);

}  // namespace orvexa::vdriver
