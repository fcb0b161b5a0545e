// The alarm tone: the generated samples and WAV file, and the player that hands the file to an
// audio player process. A recording process runner stands in for the real one: no test plays a
// sound.
#include "platform/tone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace orvexa::platform {
namespace {

using std::chrono::milliseconds;

// Builds an unsigned little-endian number from count bytes, going from the last byte to the first:
// bytes 0x44 0xAC give 0xAC44 = 44100.
std::uint32_t LittleEndian(const std::vector<std::byte>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value =
            (value << 8) | std::to_integer<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The four bytes at that position as characters, for chunk names such as RIFF.
std::string Tag(const std::vector<std::byte>& bytes, std::size_t at) {
    std::string tag;
    for (std::size_t i = 0; i < 4; ++i) {
        tag.push_back(std::to_integer<char>(bytes[at + i]));
    }
    return tag;
}

// Sign changes between neighbouring samples, zeros skipped: two per period of a sine.
std::size_t ZeroCrossings(const std::vector<std::int16_t>& samples) {
    std::size_t crossings = 0;
    int previousSign = 0;
    for (const std::int16_t sample : samples) {
        // sign is -1, 0 or 1. A zero sample keeps previousSign, so 5, 0, -3 counts one crossing,
        // not two.
        const int sign = (sample > 0) - (sample < 0);
        if (sign != 0) {
            crossings += previousSign != 0 && sign != previousSign ? 1 : 0;
            previousSign = sign;
        }
    }
    return crossings;
}

TEST(ToneSamples, TheAlarmToneIs2300HzFor800MsWithoutClipping) {
    const std::vector<std::int16_t> samples = ToneSamples(2300, milliseconds(800));
    ASSERT_EQ(samples.size(), 35280U) << "44100 samples a second for 0.8 s";

    // A sine crosses zero twice per period, so 2300 Hz over 0.8 s should give about 3680
    // crossings; dividing by 2 and by 0.8 recovers the frequency.
    const double frequency = static_cast<double>(ZeroCrossings(samples)) / 2.0 / 0.8;
    EXPECT_NEAR(frequency, 2300.0, 2.0);

    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_LE(*high, kTonePeakAmplitude);
    EXPECT_GE(*low, -kTonePeakAmplitude);
    // A peak above 99% of kTonePeakAmplitude shows the tone reaches its full level between the
    // fades.
    EXPECT_GT(*high, kTonePeakAmplitude * 99 / 100) << "the tone is at its loudness";
    EXPECT_GT(*low, -32768) << "never at full scale";
    // The ends fade in and out, so the speaker does not click.
    EXPECT_LT(std::abs(samples.front()), 200);
    EXPECT_LT(std::abs(samples.back()), 200);
}

TEST(ToneSamples, OtherTonesKeepTheirFrequencyAndLength) {
    struct Case {
        std::int32_t frequencyHz;
        std::int64_t durationMs;
        std::int32_t sampleRate;
    };
    // 48000 Hz for 250 ms should give 12000 samples; 8000 Hz for 20 ms gives 160 samples, holding
    // 60 periods of 3000 Hz.
    const Case cases[] = {{440, 1000, 44100}, {1000, 250, 48000}, {3000, 20, 8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequencyHz) + " Hz at " + std::to_string(c.sampleRate));
        const std::vector<std::int16_t> samples =
            ToneSamples(c.frequencyHz, milliseconds(c.durationMs), c.sampleRate);
        // size = rate × ms / 1000 in integer arithmetic.
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.sampleRate * c.durationMs / 1000));
        const double seconds = static_cast<double>(c.durationMs) / 1000.0;
        // The tolerance is 1% plus one whole period miscounted over the tone's length: for 3000 Hz
        // over 20 ms, 30 + 50 = 80 Hz.
        EXPECT_NEAR(static_cast<double>(ZeroCrossings(samples)) / 2.0 / seconds, c.frequencyHz,
                    c.frequencyHz * 0.01 + 1.0 / seconds);
    }
}

TEST(ToneSamples, NothingForToneItCannotMake) {
    // A zero or negative frequency or length, a zero rate, and a frequency at half the default
    // 44100 rate all give no samples.
    EXPECT_TRUE(ToneSamples(0, milliseconds(800)).empty());
    EXPECT_TRUE(ToneSamples(-2300, milliseconds(800)).empty());
    EXPECT_TRUE(ToneSamples(22050, milliseconds(800)).empty()) << "at half the sample rate";
    EXPECT_TRUE(ToneSamples(2300, milliseconds(0)).empty());
    EXPECT_TRUE(ToneSamples(2300, milliseconds(-5)).empty());
    EXPECT_TRUE(ToneSamples(2300, milliseconds(800), 0).empty());
}

// 44 header bytes come before the data, then two bytes per sample, so 5 samples give 54 bytes and
// a data size of 10. The RIFF size counts everything after its own 8 bytes, and the byte rate is
// 44100 × 2 = 88200.
TEST(WavFileBytes, APcmMonoSixteenBitFileAroundTheSamples) {
    const std::vector<std::int16_t> samples{0, 1, -1, 32767, -32768};
    const std::vector<std::byte> wav = WavFileBytes(samples, 44100);
    ASSERT_EQ(wav.size(), 44U + 10U);
    EXPECT_EQ(Tag(wav, 0), "RIFF");
    EXPECT_EQ(LittleEndian(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(Tag(wav, 8), "WAVE");
    EXPECT_EQ(Tag(wav, 12), "fmt ");
    EXPECT_EQ(LittleEndian(wav, 16, 4), 16U);
    EXPECT_EQ(LittleEndian(wav, 20, 2), 1U) << "PCM";
    EXPECT_EQ(LittleEndian(wav, 22, 2), 1U) << "mono";
    EXPECT_EQ(LittleEndian(wav, 24, 4), 44100U);
    EXPECT_EQ(LittleEndian(wav, 28, 4), 88200U) << "bytes a second";
    EXPECT_EQ(LittleEndian(wav, 32, 2), 2U) << "bytes a frame";
    EXPECT_EQ(LittleEndian(wav, 34, 2), 16U);
    EXPECT_EQ(Tag(wav, 36), "data");
    EXPECT_EQ(LittleEndian(wav, 40, 4), 10U);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Casting the 16-bit read back to int16_t recovers negatives: 0xFFFF reads as -1 and
        // 0x8000 as -32768.
        EXPECT_EQ(static_cast<std::int16_t>(LittleEndian(wav, 44 + 2 * i, 2)), samples[i]);
    }
}

// Records every StartDetached call instead of running anything; succeeds sets the result, so a
// player that fails to start can be simulated.
class RecordingRunner final : public ProcessRunner {
  public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        std::string folder;
    };
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder) override {
        starts.push_back({program, arguments, workingFolder});
        return succeeds;
    }
    bool succeeds = true;
    std::vector<Start> starts;
};

// A folder of stand-in programs that are never run, only found.
class FakeBin {
  public:
    // Writes a script file and sets its mode; 0644 leaves it non-executable for the search-path
    // tests.
    void Add(const std::string& name, mode_t mode = 0755) {
        const std::string path = Path(name);
        std::ofstream(path) << "#!/bin/false\n";
        ::chmod(path.c_str(), mode);
    }
    [[nodiscard]] std::string Path(const std::string& name) const {
        return (folder_.Path() / name).string();
    }
    [[nodiscard]] std::string SearchPath() const { return folder_.Path().string(); }

  private:
    test::TemporaryFolder folder_;
};

// Reads the whole file as bytes; a missing file gives an empty vector, which then fails the
// comparison.
std::vector<std::byte> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> chars{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::vector<std::byte> bytes(chars.size());
    std::transform(chars.begin(), chars.end(), bytes.begin(),
                   [](char c) { return static_cast<std::byte>(c); });
    return bytes;
}

// The first player found on the search path gets the tone's WAV file; where none can play it the
// system's beep sounds instead.
TEST(AudioProcessTonePlayer, HandsTheWavToTheFirstPlayerFoundElseBeeps) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        bool runnerStarts;
        const char* expectedPlayer;  // null: no player started
        std::vector<std::string> expectedOptions;
        bool beep;
    };
    // Installing all three players and expecting paplay shows the order of preference. Only aplay
    // gets the -q option.
    const Case cases[] = {
        {"PulseAudio first", {"aplay", "pw-play", "paplay"}, true, "paplay", {}, false},
        {"then PipeWire", {"aplay", "pw-play"}, true, "pw-play", {}, false},
        {"then ALSA, quietly", {"aplay"}, true, "aplay", {"-q"}, false},
        {"no player: beep", {}, true, nullptr, {}, true},
        {"a player that does not start: beep", {"paplay"}, false, "paplay", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBin bin;
        for (const std::string& program : c.installed) {
            bin.Add(program);
        }
        // Each case gets a new tone folder and search folder, so nothing from an earlier case can
        // be found.
        test::TemporaryFolder toneFolder;
        RecordingRunner runner;
        runner.succeeds = c.runnerStarts;
        int beeps = 0;
        // The last argument stands for the system beep and counts how often it is used.
        const auto player = MakeAudioProcessTonePlayer(runner, toneFolder.Path(), bin.SearchPath(),
                                                       [&beeps] { ++beeps; });
        player->Play(2300, milliseconds(800));

        EXPECT_EQ(beeps, c.beep ? 1 : 0);
        if (c.expectedPlayer == nullptr) {
            EXPECT_TRUE(runner.starts.empty());
            continue;
        }
        ASSERT_EQ(runner.starts.size(), 1U);
        const RecordingRunner::Start& start = runner.starts[0];
        EXPECT_EQ(start.program, bin.Path(c.expectedPlayer));
        // The arguments are the expected options followed by the WAV path. The path must lie in
        // the tone folder, and the file must hold exactly the bytes of the 2300 Hz, 800 ms tone.
        ASSERT_EQ(start.arguments.size(), c.expectedOptions.size() + 1);
        EXPECT_TRUE(std::equal(c.expectedOptions.begin(), c.expectedOptions.end(),
                               start.arguments.begin()));
        const std::string file = start.arguments.back();
        EXPECT_EQ(std::filesystem::path(file).parent_path(), toneFolder.Path());
        EXPECT_EQ(FileBytes(file), WavFileBytes(ToneSamples(2300, milliseconds(800))));
    }
}

// Two plays of one tone pass the same file argument and leave one file. A different tone gets its
// own file, named by frequency and length. Listing the folder also shows no temporary or partial
// file remains.
TEST(AudioProcessTonePlayer, WritesEachToneOnceAndLeavesNoPartialFile) {
    FakeBin bin;
    bin.Add("paplay");
    test::TemporaryFolder toneFolder;
    RecordingRunner runner;
    // An empty beep callback, since this test expects every play to start a player.
    const auto player = MakeAudioProcessTonePlayer(runner, toneFolder.Path(), bin.SearchPath(), {});
    player->Play(2300, milliseconds(800));
    player->Play(2300, milliseconds(800));
    player->Play(440, milliseconds(100));
    ASSERT_EQ(runner.starts.size(), 3U);
    EXPECT_EQ(runner.starts[0].arguments, runner.starts[1].arguments);
    EXPECT_NE(runner.starts[0].arguments, runner.starts[2].arguments);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(toneFolder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tone-2300hz-800ms.wav", "tone-440hz-100ms.wav"}));
}

TEST(AudioProcessTonePlayer, BeepsWhenTheToneCannotBeWritten) {
    FakeBin bin;
    bin.Add("paplay");
    RecordingRunner runner;
    int beeps = 0;
    // The tone folder does not exist, so the WAV cannot be written: the player beeps and starts no
    // process.
    const auto player = MakeAudioProcessTonePlayer(runner, "/nonexistent/orvexa-tone",
                                                   bin.SearchPath(), [&beeps] { ++beeps; });
    player->Play(2300, milliseconds(800));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(runner.starts.empty());
}

TEST(FindOnSearchPath, TakesTheFirstExecutableFileInPathOrder) {
    FakeBin first;
    FakeBin second;
    first.Add("paplay", 0644);  // not executable
    second.Add("paplay");
    std::filesystem::create_directory(first.Path("aplay"));  // a folder, not a program
    second.Add("aplay");
    // Empty entries before, between and after the folders must be passed over. first holds a
    // non-executable paplay and a folder named aplay, so both lookups go on to second; a name
    // found nowhere, or an empty path, gives "".
    const std::string path = "::" + first.SearchPath() + ":" + second.SearchPath() + ":";
    EXPECT_EQ(FindOnSearchPath("paplay", path), second.Path("paplay"));
    EXPECT_EQ(FindOnSearchPath("aplay", path), second.Path("aplay"));
    EXPECT_EQ(FindOnSearchPath("pw-play", path), "");
    EXPECT_EQ(FindOnSearchPath("paplay", ""), "");
}

}  // namespace
}  // namespace orvexa::platform
