/*
 * Plays a tone by writing it once as a WAV file into a folder and starting an audio player
 * program, detached, to play that file, with a beep callback as the fallback. Play asks ToneFile
 * for the file, which is cached per frequency and duration in files_ and otherwise written through
 * WriteAtomically. StartPlayer then hands it to the first command from AudioPlayerCommands whose
 * program FindOnSearchPath resolves. MakeSystemTonePlayer builds the variant that owns a private
 * folder under XDG_RUNTIME_DIR or the temporary directory, searches PATH, and removes the folder
 * with every tone in it when destroyed.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include "platform/tone.h"

namespace orvexa::platform {
namespace {

// The player reads the file while it plays, after Play has returned, so every tone keeps its file
// for the life of the player.
class AudioProcessTonePlayer : public TonePlayer {
  public:
    AudioProcessTonePlayer(ProcessRunner& runner, std::filesystem::path folder,
                           std::string searchPath, BeepFallback beep)
        : runner_(runner),
          folder_(std::move(folder)),
          searchPath_(std::move(searchPath)),
          beep_(std::move(beep)) {}

    void Play(std::int32_t frequencyHz, std::chrono::milliseconds duration) override {
        const std::filesystem::path file = ToneFile(frequencyHz, duration);
        // The beep is used both when no file could be made and when no player could be started for
        // it.
        if (!file.empty() && StartPlayer(file)) {
            return;
        }
        if (beep_) {
            beep_();
        }
    }

  protected:
    [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }

  private:
    bool StartPlayer(const std::filesystem::path& file) {
        for (const AudioPlayerCommand& command : AudioPlayerCommands()) {
            const std::string program = FindOnSearchPath(command.program, searchPath_);
            if (program.empty()) {
                continue;
            }
            std::vector<std::string> arguments = command.argumentsBeforeFile;
            arguments.push_back(file.string());
            // Only the first program found is tried: when its start fails, later commands are not,
            // and Play falls back to the beep.
            return runner_.StartDetached(program, arguments, folder_.string());
        }
        return false;
    }

    // Empty when the tone cannot be made or written.
    std::filesystem::path ToneFile(std::int32_t frequencyHz, std::chrono::milliseconds duration) {
        // Tones are keyed by frequency and millisecond count; 440 Hz for 200 ms gives the key
        // (440, 200) and later the file "tone-440hz-200ms.wav".
        const auto key = std::make_pair(frequencyHz, duration.count());
        if (const auto found = files_.find(key); found != files_.end()) {
            return found->second;
        }
        const std::vector<std::int16_t> samples = ToneSamples(frequencyHz, duration);
        // An empty folder_ is what MakePrivateFolder gives on failure, so every Play then beeps.
        if (samples.empty() || folder_.empty()) {
            return {};
        }
        std::filesystem::path file = folder_ / ("tone-" + std::to_string(frequencyHz) + "hz-" +
                                                std::to_string(duration.count()) + "ms.wav");
        // A failed write is not cached, so the next Play of the same tone tries to write it again.
        if (!WriteAtomically(file, WavFileBytes(samples))) {
            return {};
        }
        files_.emplace(key, file);
        return file;
    }

    static bool WriteAtomically(const std::filesystem::path& file,
                                const std::vector<std::byte>& bytes) {
        // The bytes go to a side file first and are renamed over the final name, so a player never
        // opens a half-written tone.
        const std::filesystem::path partial = file.string() + ".partial";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            // Flushing inside the block makes a failed write show in the stream state before the
            // check; the stream closes at the block's end, before the rename.
            out.flush();
            if (!out) {
                std::error_code ignored;
                std::filesystem::remove(partial, ignored);
                return false;
            }
        }
        std::error_code error;
        std::filesystem::rename(partial, file, error);
        return !error;
    }

    ProcessRunner& runner_;
    std::filesystem::path folder_;
    std::string searchPath_;
    BeepFallback beep_;
    std::map<std::pair<std::int32_t, std::int64_t>, std::filesystem::path> files_;
};

// The program's player owns its private folder and removes it when it goes.
class OwnedFolderTonePlayer final : public AudioProcessTonePlayer {
  public:
    using AudioProcessTonePlayer::AudioProcessTonePlayer;
    // Removes the folder and every tone file written into it; failures are ignored, since a
    // destructor cannot report them.
    ~OwnedFolderTonePlayer() override {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    }
    OwnedFolderTonePlayer(const OwnedFolderTonePlayer&) = delete;
    OwnedFolderTonePlayer& operator=(const OwnedFolderTonePlayer&) = delete;
};

// A folder only this user can enter, so no one else can put another file under the tone's name.
std::filesystem::path MakePrivateFolder() {
    // An unset or empty XDG_RUNTIME_DIR falls back to the system's temporary directory.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    std::filesystem::path base = runtime != nullptr && runtime[0] != '\0'
                                     ? std::filesystem::path(runtime)
                                     : std::filesystem::temp_directory_path(error);
    if (error) {
        return {};
    }
    std::string pattern = (base / "orvexa-tone-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder with
    // mode 0700; on failure the empty path turns every Play into a beep.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

}  // namespace

const std::vector<AudioPlayerCommand>& AudioPlayerCommands() {
    // PulseAudio's and PipeWire's players reach the desktop's sound server; aplay the bare ALSA
    // device where there is no server.
    static const std::vector<AudioPlayerCommand> commands{
        {"paplay", {}},
        {"pw-play", {}},
        {"aplay", {"-q"}},
    };
    return commands;
}

std::string FindOnSearchPath(const std::string& program, const std::string& searchPath) {
    std::size_t start = 0;
    // The bound is inclusive so that an empty last entry is visited too: "/usr/bin:" yields
    // "/usr/bin" and then "", which is skipped below.
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos) {
            end = searchPath.size();
        }
        const std::string folder = searchPath.substr(start, end - start);
        // An empty entry means the current folder, which is not where players are looked for.
        if (!folder.empty()) {
            std::string candidate = (std::filesystem::path(folder) / program).string();
            struct stat info {};
            // A folder or a file this user cannot execute under the program's name is passed over,
            // and the search goes on with the next entry.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

std::unique_ptr<TonePlayer> MakeAudioProcessTonePlayer(ProcessRunner& runner,
                                                       std::filesystem::path folder,
                                                       std::string searchPath, BeepFallback beep) {
    return std::make_unique<AudioProcessTonePlayer>(runner, std::move(folder),
                                                    std::move(searchPath), std::move(beep));
}

std::unique_ptr<TonePlayer> MakeSystemTonePlayer(BeepFallback beep) {
    const char* path = std::getenv("PATH");
    // With PATH unset the search path is empty, no player is found, and every Play beeps.
    return std::make_unique<OwnedFolderTonePlayer>(SystemProcessRunner(), MakePrivateFolder(),
                                                   path != nullptr ? path : "", std::move(beep));
}

}  // namespace orvexa::platform
