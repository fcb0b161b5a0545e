// A tone from the speakers, the program's over-temperature warning. The tone is generated here as
// a WAV file and handed to the desktop's audio player as a separate process, so the caller never
// waits for it to sound: the interface thread goes on with its tick while the player plays.
// Standard library and POSIX only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace orvexa::platform {

inline constexpr std::int32_t kToneSampleRate = 44100;
// Half of full scale: loud enough to be heard over fans, far from clipping.
inline constexpr std::int16_t kTonePeakAmplitude = 16384;

// Mono 16-bit samples of a sine at `frequencyHz` lasting `duration` (rounded down to whole
// samples). The first and last few milliseconds fade, so the speaker does not click. Empty for a
// frequency that is not positive or below half the sample rate, or a duration that is not positive.
[[nodiscard]] std::vector<std::int16_t> ToneSamples(std::int32_t frequencyHz,
                                                    std::chrono::milliseconds duration,
                                                    std::int32_t sampleRate = kToneSampleRate);

// A complete WAV file (RIFF, PCM, mono, 16 bits, little-endian) holding the samples.
[[nodiscard]] std::vector<std::byte> WavFileBytes(std::span<const std::int16_t> samples,
                                                  std::int32_t sampleRate = kToneSampleRate);

class TonePlayer {
  public:
    virtual ~TonePlayer() = default;
    // Starts the tone and returns at once; the tone ends by itself.
    virtual void Play(std::int32_t frequencyHz, std::chrono::milliseconds duration) = 0;
};

// The system's own short signal, where no audio player is there to play the tone (the window
// passes QApplication::beep).
using BeepFallback = std::function<void()>;

// The audio players tried in this order; the first found on the search path plays the file.
struct AudioPlayerCommand {
    const char* program;
    std::vector<std::string> argumentsBeforeFile;
};
[[nodiscard]] const std::vector<AudioPlayerCommand>& AudioPlayerCommands();

// The full path of `program` in the colon-separated `searchPath`, empty when none is executable.
[[nodiscard]] std::string FindOnSearchPath(const std::string& program,
                                           const std::string& searchPath);

// Plays by starting an audio player (paplay, pw-play or aplay) detached on a WAV file it writes
// once per tone into `folder`; falls back to `beep` when no player is found, the file cannot be
// written or the player cannot be started. `folder` must exist and belong to this player.
std::unique_ptr<TonePlayer> MakeAudioProcessTonePlayer(ProcessRunner& runner,
                                                       std::filesystem::path folder,
                                                       std::string searchPath, BeepFallback beep);

// The program's player: a private folder under $XDG_RUNTIME_DIR (else the temporary folder),
// removed with the player, the process's $PATH and the system process runner.
std::unique_ptr<TonePlayer> MakeSystemTonePlayer(BeepFallback beep);

}  // namespace orvexa::platform
