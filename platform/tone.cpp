/*
 * Builds the warning tone in memory: ToneSamples computes a faded sine as signed 16-bit samples,
 * and WavFileBytes wraps any such samples in a 44-byte RIFF/WAVE header, writing every multi-byte
 * field low byte first through AppendBytes. The two are independent, and a caller passes the first
 * one's result to the second.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tone.h"

namespace orvexa::platform {
namespace {

constexpr std::int64_t kFadeMilliseconds = 5;
constexpr std::uint16_t kPcmFormat = 1;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint32_t kHeaderBytes = 44;

// Writes the low `count` bytes of `value`, least significant first: 0x12345678 with count 4 gives
// 78 56 34 12.
void AppendBytes(std::vector<std::byte>& out, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFFU));
    }
}

// Copies the four letters of a chunk tag; the array's fifth element, the literal's terminating
// null, is not written.
void AppendTag(std::vector<std::byte>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::byte>(tag[i]));
    }
}

}  // namespace

std::vector<std::int16_t> ToneSamples(std::int32_t frequencyHz, std::chrono::milliseconds duration,
                                      std::int32_t sampleRate) {
    // A frequency at or above half the sample rate is refused: at 44100 Hz, 22050 Hz gives an
    // empty result and 22049 Hz does not.
    if (sampleRate <= 0 || frequencyHz <= 0 || std::int64_t{frequencyHz} * 2 >= sampleRate ||
        duration.count() <= 0) {
        return {};
    }
    // Rounded down to whole samples: 44100 Hz for 200 ms gives 8820 samples, and for 10 ms gives
    // 441.
    const std::int64_t count = std::int64_t{sampleRate} * duration.count() / 1000;
    // The ramp is 5 ms (220 samples at 44100 Hz, rounded down) but never more than half the tone,
    // so the rising and falling ramps cannot overlap; a 6-sample tone gets a 3-sample ramp.
    const std::int64_t fade =
        std::min<std::int64_t>(std::int64_t{sampleRate} * kFadeMilliseconds / 1000, count / 2);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    const double step = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    for (std::int64_t i = 0; i < count; ++i) {
        // Distance to the nearer end, so the gain rises from 0 at the first sample and falls to 0
        // at the last; with a fade of 220, sample 110 plays at half amplitude. A fade of 0 (a
        // one-sample tone) never takes the division, since edge < 0 is never true.
        const std::int64_t edge = std::min(i, count - 1 - i);
        const double envelope =
            edge < fade ? static_cast<double>(edge) / static_cast<double>(fade) : 1.0;
        const double value =
            kTonePeakAmplitude * envelope * std::sin(step * static_cast<double>(i));
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(value));
    }
    return samples;
}

std::vector<std::byte> WavFileBytes(std::span<const std::int16_t> samples,
                                    std::int32_t sampleRate) {
    const std::uint64_t dataBytes = samples.size() * sizeof(std::int16_t);
    // Bytes per sample frame: 1 channel times 16 bits over 8 gives 2.
    const std::uint32_t blockAlign = kChannels * kBitsPerSample / 8;
    std::vector<std::byte> out;
    out.reserve(kHeaderBytes + dataBytes);
    AppendTag(out, "RIFF");
    // The RIFF size counts everything after this field, which is 36 header bytes plus the data, so
    // 8820 samples give 36 + 17640 = 17676.
    AppendBytes(out, kHeaderBytes - 8 + dataBytes, 4);
    AppendTag(out, "WAVE");
    AppendTag(out, "fmt ");
    // Size of the fmt chunk body for plain PCM.
    AppendBytes(out, 16, 4);
    AppendBytes(out, kPcmFormat, 2);
    AppendBytes(out, kChannels, 2);
    AppendBytes(out, static_cast<std::uint32_t>(sampleRate), 4);
    // Byte rate is the sample rate times the frame size: 44100 times 2 gives 88200.
    AppendBytes(out,
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(sampleRate)) * blockAlign, 4);
    AppendBytes(out, blockAlign, 2);
    AppendBytes(out, kBitsPerSample, 2);
    AppendTag(out, "data");
    AppendBytes(out, dataBytes, 4);
    for (const std::int16_t sample : samples) {
        // The cast to unsigned keeps the two's-complement bit pattern, so -1 is written as FF FF.
        AppendBytes(out, static_cast<std::uint16_t>(sample), 2);
    }
    return out;
}

}  // namespace orvexa::platform
