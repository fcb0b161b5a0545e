/*
 * Keeps fan-controller test results in a small text file under the user's runtime folder,
 * validating every field on the way in and writing lines that pass the same checks on the way out.
 * KeepControllerTests reads what is already kept with ReadKeptControllerTests, merges in the new
 * results by key, trims the list and replaces the file through ReplaceAtomically. Readers call
 * ReadKeptControllerTests once and look cards up with FindKeptControllerTest. Keys come from
 * MakeControllerTestKey, which folds the BIOS text into the same token form that IsToken accepts
 * when the file is parsed back.
 */
#include "gpu/controller_test_results.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvexa {
namespace {

namespace fs = std::filesystem;

// The first line must match this text exactly, so a file with any other first line is ignored
// whole.
constexpr const char* kHeader = "orvexa-fan-controller-tests 1";
// This cap applies both when a key is made and when a line is parsed, so every key
// MakeControllerTestKey builds parses back.
constexpr std::size_t kMaxBiosText = 63;
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{64} * 1024;
constexpr std::size_t kMaxEntries = 256;

// Accepts 1 to 63 printable ASCII characters without spaces, the same set MakeControllerTestKey
// leaves in place.
bool IsToken(const std::string& text) {
    return !text.empty() && text.size() <= kMaxBiosText &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c > ' ' && c < 0x7F; });
}

// Exactly `digits` lower- or upper-case hex digits, read into a wide type first.
bool ParseHex(const std::string& text, std::size_t digits, std::uint64_t& value) {
    // Because isxdigit admits no sign, space or "0x" prefix, strtoull sees only digits, and at
    // most 8 of them always fit.
    if (text.size() != digits ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); })) {
        return false;
    }
    value = std::strtoull(text.c_str(), nullptr, 16);
    return true;
}

bool ParseSmallInteger(const std::string& text, long minimum, long maximum, long& value) {
    // Four characters are enough for "-1" through "255" and keep strtol far from overflow.
    if (text.empty() || text.size() > 4) {
        return false;
    }
    char* end = nullptr;
    const long read = std::strtol(text.c_str(), &end, 10);
    // The end pointer check rejects trailing text, so "12a" fails even though strtol reads 12.
    if (end != text.c_str() + text.size() || read < minimum || read > maximum) {
        return false;
    }
    value = read;
    return true;
}

bool ParseLine(const std::string& line, KeptControllerTest& entry) {
    std::istringstream fields(line);
    std::string device;
    std::string subsystem;
    std::string bios;
    std::string echo;
    std::string saved;
    std::string extra;
    // A line needs exactly five whitespace-separated fields; an empty line or a sixth field fails.
    if (!(fields >> device >> subsystem >> bios >> echo >> saved) || (fields >> extra)) {
        return false;
    }
    std::uint64_t deviceId = 0;
    std::uint64_t subsystemId = 0;
    long echoFlag = 0;
    long savedValue = 0;
    if (!ParseHex(device, 4, deviceId) || !ParseHex(subsystem, 8, subsystemId) || !IsToken(bios) ||
        !ParseSmallInteger(echo, 0, 1, echoFlag) ||
        !ParseSmallInteger(saved, -1, 0xFF, savedValue)) {
        return false;
    }
    // These narrowing casts cannot lose bits, because ParseHex admitted at most 4 and 8 hex
    // digits.
    entry.key = {static_cast<std::uint16_t>(deviceId), static_cast<std::uint32_t>(subsystemId),
                 bios};
    entry.result = {echoFlag == 1, static_cast<std::int32_t>(savedValue)};
    return true;
}

std::string FormatLine(const KeptControllerTest& entry) {
    // The widest id text, "ffff ffffffff", is 13 characters, which fits easily; %04x and %08x
    // zero-pad, so ParseHex's exact-length check holds on read back.
    char ids[32];
    std::snprintf(ids, sizeof(ids), "%04x %08x", static_cast<unsigned>(entry.key.deviceId),
                  static_cast<unsigned>(entry.key.subsystemId));
    return std::string(ids) + ' ' + entry.key.biosVersion + ' ' +
           (entry.result.tachometerEcho ? "1" : "0") + ' ' +
           std::to_string(entry.result.savedValue) + '\n';
}

bool WriteAll(int descriptor, const std::string& text) {
    std::size_t written = 0;
    // Partial writes are continued from where they stopped; a zero or negative return, including
    // an interrupted call, counts as failure.
    while (written < text.size()) {
        const ssize_t step = ::write(descriptor, text.data() + written, text.size() - written);
        if (step <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// Written beside the file under a private name, flushed to disk and renamed over it.
bool ReplaceAtomically(const fs::path& file, const std::string& text) {
    // mkstemp replaces the trailing XXXXXX in place and creates the file exclusively. Because the
    // file sits in the same folder, the rename stays on one filesystem.
    std::string temporary = file.string() + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        return false;
    }
    // Flushing before the rename means the name never points at a file whose contents have not
    // reached the disk.
    const bool written = WriteAll(descriptor, text) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    std::error_code error;
    // On any failure the temporary file is removed and the existing file stays as it was.
    if (!written || !closed) {
        fs::remove(temporary, error);
        return false;
    }
    fs::rename(temporary, file, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace

fs::path KeptResultsFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is rejected so that the folder never depends on the working directory.
    if (runtime == nullptr || *runtime == '\0' || !fs::path(runtime).is_absolute()) {
        return {};
    }
    return fs::path(runtime) / "orvexa";
}

std::optional<ControllerTestKey> MakeControllerTestKey(std::uint16_t deviceId,
                                                       std::uint32_t subsystemId,
                                                       const std::string& bios) {
    if (bios.empty()) {
        return std::nullopt;
    }
    // A longer BIOS keeps its first 63 characters, and a space or control byte becomes '?'; for
    // example "1.2 A" becomes "1.2?A".
    std::string text = bios.substr(0, kMaxBiosText);
    std::replace_if(
        text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c >= 0x7F; }, '?');
    return ControllerTestKey{deviceId, subsystemId, text};
}

std::vector<KeptControllerTest> ReadKeptControllerTests(const fs::path& folder) {
    const fs::path file = folder / kKeptControllerTestsFile;
    std::error_code error;
    // is_regular_file follows links. Any error, including a failed size query, yields no entries.
    if (folder.empty() || !fs::is_regular_file(file, error) ||
        fs::file_size(file, error) > kMaxFileBytes || error) {
        return {};
    }
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
        return {};
    }
    std::vector<KeptControllerTest> kept;
    while (std::getline(in, line)) {
        KeptControllerTest entry;
        // One bad line, or a 257th entry, discards the whole file rather than keeping a prefix.
        if (!ParseLine(line, entry) || kept.size() == kMaxEntries) {
            return {};
        }
        kept.push_back(entry);
    }
    return kept;
}

std::optional<ControllerTestResult> FindKeptControllerTest(
    const std::vector<KeptControllerTest>& kept, const ControllerTestKey& key) {
    // Returns the first match; files written by KeepControllerTests hold each key once.
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptControllerTest& entry) {
        return entry.key == key;
    });
    return found == kept.end() ? std::nullopt : std::optional(found->result);
}

bool KeepControllerTests(const fs::path& folder, const std::vector<KeptControllerTest>& tested) {
    if (folder.empty()) {
        return false;
    }
    std::error_code error;
    // Errors here are not checked; a folder that cannot be used shows up as a failed write below.
    fs::create_directories(folder, error);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    const fs::path file = folder / kKeptControllerTestsFile;
    // symlink_status does not follow links, so a link or special file at this name is refused and
    // never written through; a missing file passes.
    if (fs::exists(fs::symlink_status(file, error)) &&
        !fs::is_regular_file(fs::symlink_status(file, error))) {
        return false;
    }
    // An unreadable or rejected existing file contributes nothing, so it is replaced by the new
    // entries alone.
    std::vector<KeptControllerTest> kept = ReadKeptControllerTests(folder);
    for (const KeptControllerTest& entry : tested) {
        // A retested card loses its old line and moves to the end; if `tested` repeats a key, the
        // later entry wins.
        std::erase_if(kept, [&](const KeptControllerTest& old) { return old.key == entry.key; });
        kept.push_back(entry);
    }
    if (kept.size() > kMaxEntries) {
        // Drops the oldest lines: for example, 250 kept plus 10 new cards gives 260, so the first
        // 4 are erased.
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(kMaxEntries));
    }
    std::string text = std::string(kHeader) + '\n';
    for (const KeptControllerTest& entry : kept) {
        text += FormatLine(entry);
    }
    return ReplaceAtomically(file, text);
}

}  // namespace orvexa
