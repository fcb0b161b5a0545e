// The slot-2 VID controller's register selection: four VID registers, 0x15 to 0x18, of which
// bits 4 and 5 of register 0x1C name the one the GPU runs on now. Levels 1 and 2 each write their
// voltage to a VID register of their own, found from that selection the first time the level is
// seen; the memory of it belongs to the controller's side, not to the GPU record's plain fields,
// because readings on any thread may be the first to see a level.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace orvexa {

inline constexpr std::uint8_t kVidSelectRegister = 0x1C;
inline constexpr std::uint8_t kFirstVidRegister = 0x15;
inline constexpr std::uint8_t kLastVidRegister = 0x18;
inline constexpr std::uint8_t kVidCodeMask = 0x7F;  // bit 7 is no part of the code

// The VID register that a value of register 0x1C selects.
[[nodiscard]] std::uint8_t SelectedVidRegister(std::uint8_t select);

// The VID register of each of levels 1, 3 and 2. A level's register is set once: the first
// thread to find it keeps it, so two readings racing on the same GPU agree.
class VidRegisterMemory {
  public:
    [[nodiscard]] std::optional<std::uint8_t> Of(int level) const;
    [[nodiscard]] bool Known(int level) const { return Of(level).has_value(); }
    // Keeps `reg` for `level` unless the level has a register already; registers outside 0x15 to
    // 0x18 and other levels are not kept.
    void RememberIfUnknown(int level, std::uint8_t reg);
    // Every level unknown again, as before the first reading.
    void Forget();

    // The selection read from register 0x1C when `level` (1 or 2) is seen: the level takes the
    // selected register and the other of the two, when still unknown, the neighbouring one
    // (level 2 the one after level 1's, level 1 the one before level 2's) if the controller has
    // one there.
    void RememberSelection(int level, std::uint8_t select);

  private:
    std::array<std::atomic<std::uint8_t>, 3> registers_{};  // 0: not known yet
};

}  // namespace orvexa
