/*
 * Turns the argument list of the save, load and slot commands into a ProfileRequest, then carries
 * that request out against the GPU table and writes one status line to the given stream. Parsing
 * and running are separate steps. TargetFile resolves the file in the same order for every action:
 * a slot path first, then an explicit file, then the default user settings file in the program
 * folder. Slot numbers must be the whole argument and fall within the profile slot count.
 */
#include "app/cli/profile_command.h"

#include <charconv>
#include <ostream>
#include <string>

#include "gpu/gpu_table.h"
#include "platform/prompt.h"
#include "settings/profiles.h"
#include "settings/user_settings_reader.h"
#include "settings/user_settings_writer.h"

namespace orvexa::cli {
namespace {

// These are the exit codes RunProfileRequest returns to the caller.
constexpr int kDone = 0;
constexpr int kFailed = 1;

// The whole text must be a decimal integer in [0, kProfileSlots). Trailing characters ("3x"), a
// minus sign, empty text and out-of-range overflow all give nullopt. "2" parses with end at the
// text's end and is kept.
std::optional<int> SlotNumber(std::string_view text) {
    int slot = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), slot);
    if (error != std::errc{} || end != text.data() + text.size() || slot < 0 ||
        slot >= settings::kProfileSlots) {
        return std::nullopt;
    }
    return slot;
}

// The slot path is dereferenced directly because any slot here was range-checked by SlotNumber
// during parsing.
std::filesystem::path TargetFile(const ProfileRequest& request,
                                 const std::filesystem::path& programFolder) {
    if (request.slot) {
        return *settings::SlotProfilePath(programFolder, *request.slot);
    }
    return request.file.value_or(programFolder / settings::kUserSettingsFileName);
}

// Reading the target file first lets the save write back its shared settings unchanged. When the
// file cannot be read, default-constructed SharedUserSettings are written instead.
int Save(const std::filesystem::path& file, GpuTable& table,
         const std::filesystem::path& programFolder, std::ostream& out) {
    // The lighting and panel values belong to the window; a save from here keeps the file's own.
    const settings::SharedUserSettings shared =
        settings::ReadSharedUserSettings(file).value_or(settings::SharedUserSettings{});
    if (!settings::SaveProfile(programFolder, file, table, shared)) {
        out << "cannot write " << file.string() << '\n';
        return kFailed;
    }
    out << "saved " << file.string() << '\n';
    return kDone;
}

// One failure message covers both causes, because LoadProfile reports only success or failure.
int Load(const std::filesystem::path& file, GpuTable& table, std::ostream& out) {
    settings::RestoredUserSettings restored;
    if (!settings::LoadProfile(file, table, restored)) {
        out << "nothing loaded from " << file.string()
            << ": it cannot be read or holds no section for these GPUs\n";
        return kFailed;
    }
    out << "loaded " << file.string() << '\n';
    return kDone;
}

}  // namespace

// Traces: ["save","--slot","4"] gives Save with slot 4, and ["load","x.txt"] gives Load with that
// file. ["slot"] fails because slot needs exactly one number. ["load","--slot","1"] fails because
// only save takes --slot. ["save","-v"] fails because a file argument may not start with '-'.
std::optional<ProfileRequest> ParseProfileRequest(std::span<const std::string_view> arguments) {
    if (arguments.empty() || arguments.size() > 3) {
        return std::nullopt;
    }
    const std::string_view command = arguments[0];
    ProfileRequest request;
    if (command == "slot") {
        request.action = ProfileRequest::Action::LoadSlot;
        request.slot = arguments.size() == 2 ? SlotNumber(arguments[1]) : std::nullopt;
        return request.slot ? std::optional(request) : std::nullopt;
    }
    if (command != "save" && command != "load") {
        return std::nullopt;
    }
    request.action =
        command == "save" ? ProfileRequest::Action::Save : ProfileRequest::Action::Load;
    if (arguments.size() == 3) {
        if (command != "save" || arguments[1] != "--slot") {
            return std::nullopt;
        }
        request.slot = SlotNumber(arguments[2]);
        return request.slot ? std::optional(request) : std::nullopt;
    }
    if (arguments.size() == 2) {
        if (arguments[1].empty() || arguments[1].starts_with("-")) {
            return std::nullopt;
        }
        request.file = std::filesystem::path(arguments[1]);
    }
    return request;
}

int RunProfileRequest(const ProfileRequest& request, GpuTable& table,
                      const std::filesystem::path& programFolder, platform::Prompt& prompt,
                      std::ostream& out) {
    switch (request.action) {
        case ProfileRequest::Action::Save:
            return Save(TargetFile(request, programFolder), table, programFolder, out);
        case ProfileRequest::Action::Load:
            return Load(TargetFile(request, programFolder), table, out);
        case ProfileRequest::Action::LoadSlot: {
            settings::RestoredUserSettings restored;
            // A failed slot load returns kFailed without printing anything here. On success the
            // printed path is the slot's own file.
            if (!settings::LoadSlotProfile(programFolder, request.slot.value_or(-1), table, prompt,
                                           restored)) {
                return kFailed;
            }
            out << "loaded " << TargetFile(request, programFolder).string() << '\n';
            return kDone;
        }
    }
    // This line is reached only for an action value outside the enum.
    return kFailed;
}

}  // namespace orvexa::cli
