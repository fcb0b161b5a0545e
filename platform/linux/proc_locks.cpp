/*
 * Finds the process holding a whole-file lock on a given file by scanning the text of /proc/locks.
 * The text is split into lines and each line into blank-separated words. A line counts only if its
 * second word is FLOCK and its sixth names the file as major:minor:inode; its fifth word gives the
 * pid. Both public lookups return the first matching line: one compares device and inode, the
 * other the inode alone.
 */
#include "platform/linux/proc_locks.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvexa::platform {
namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        // find_first_of gives npos for the last word, and min clamps that end to the line's size.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

template <typename Number>
bool ParseWhole(std::string_view text, int base, Number& value) {
    if (text.empty()) {
        return false;
    }
    // Requiring the whole text to be consumed rejects trailing junk. "12a" fails in base 10, where
    // from_chars alone would stop after 12.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc{} && end == text.data() + text.size();
}

enum class DeviceMatch { Exact, Any };

// "08:01:1234567": major and minor in hexadecimal, the inode in decimal.
bool NamesFile(std::string_view text, const LockedFileId& file, DeviceMatch match) {
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint64_t inode = 0;
    // Example: "08:01:1234567" gives major 8, minor 1 and inode 1234567. With DeviceMatch::Any the
    // device numbers are parsed but not compared.
    return ParseWhole(text.substr(0, first), 16, major) &&
           ParseWhole(text.substr(first + 1, second - first - 1), 16, minor) &&
           ParseWhole(text.substr(second + 1), 10, inode) && inode == file.inode &&
           (match == DeviceMatch::Any || (major == file.deviceMajor && minor == file.deviceMinor));
}

// "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF"
std::optional<pid_t> HolderOnLine(std::string_view line, const LockedFileId& file,
                                  DeviceMatch match) {
    const std::vector<std::string_view> words = Words(line);
    constexpr std::size_t kWords = 8;
    // A waiter line has "->" as its second word, so the FLOCK test drops it. A line of fewer than
    // eight words is rejected outright.
    if (words.size() < kWords || words[0].empty() || words[0].back() != ':' ||
        words[1] != "FLOCK") {
        return std::nullopt;
    }
    std::int64_t pid = 0;
    // The pid is read as a signed 64-bit number, so a negative entry parses and is then refused.
    // So is any value above INT32_MAX.
    if (!ParseWhole(words[4], 10, pid) || pid <= 0 || pid > INT32_MAX ||
        !NamesFile(words[5], file, match)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

std::optional<pid_t> FirstHolder(std::string_view procLocks, const LockedFileId& file,
                                 DeviceMatch match) {
    std::size_t at = 0;
    while (at < procLocks.size()) {
        std::size_t end = procLocks.find('\n', at);
        if (end == std::string_view::npos) {
            end = procLocks.size();
        }
        if (const auto pid = HolderOnLine(procLocks.substr(at, end - at), file, match)) {
            return pid;
        }
        // A last line without a newline is still examined, because end falls back to the text's
        // size.
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<pid_t> LockHolderPid(std::string_view procLocks, const LockedFileId& file) {
    return FirstHolder(procLocks, file, DeviceMatch::Exact);
}

std::optional<pid_t> LockHolderPidByInode(std::string_view procLocks, std::uint64_t inode) {
    LockedFileId file;
    // The device numbers stay zero; DeviceMatch::Any never reads them.
    file.inode = inode;
    return FirstHolder(procLocks, file, DeviceMatch::Any);
}

}  // namespace orvexa::platform
