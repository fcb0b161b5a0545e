// What the identity thread's slot-1 fan controller test found on a card (tachometer echo, saved
// controller value), kept for the rest of the machine's boot in the user's runtime folder, so that
// a program that only reads (orvexactl) never has to set the fan to find it out again.
//
// The file "fan-controller-tests" holds a header line and one line per tested card:
//   orvexa-fan-controller-tests 1
//   <device id, 4 hex> <subsystem id, 8 hex> <BIOS version> <echo 0|1> <saved value -1..255>
// A file that fails any check is ignored whole; it is replaced atomically (temporary file in the
// same folder, flushed, renamed), and only a regular file is ever replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvexa {

// A card is the same card for the test while its PCI ids and its BIOS are.
struct ControllerTestKey {
    std::uint16_t deviceId = 0;
    std::uint32_t subsystemId = 0;
    std::string biosVersion;  // the driver's video BIOS version, printable, no spaces
    bool operator==(const ControllerTestKey&) const = default;
};

struct ControllerTestResult {
    bool tachometerEcho = false;
    std::int32_t savedValue = -1;  // -1: the board keeps none
    bool operator==(const ControllerTestResult&) const = default;
};

struct KeptControllerTest {
    ControllerTestKey key;
    ControllerTestResult result;
};

inline constexpr const char* kKeptControllerTestsFile = "fan-controller-tests";

// "$XDG_RUNTIME_DIR/orvexa"; empty when the variable is unset or not an absolute path.
[[nodiscard]] std::filesystem::path KeptResultsFolder();

// The key of a card: printable BIOS text without spaces (others become '?'); empty without a
// BIOS version.
[[nodiscard]] std::optional<ControllerTestKey> MakeControllerTestKey(std::uint16_t deviceId,
                                                                     std::uint32_t subsystemId,
                                                                     const std::string& bios);

// Every kept result in `folder`; empty when there is no file or it fails a check.
[[nodiscard]] std::vector<KeptControllerTest> ReadKeptControllerTests(
    const std::filesystem::path& folder);

[[nodiscard]] std::optional<ControllerTestResult> FindKeptControllerTest(
    const std::vector<KeptControllerTest>& kept, const ControllerTestKey& key);

// Adds `tested` to what the folder keeps (a card tested again replaces its line); false when the
// folder or the file could not be written.
[[nodiscard]] bool KeepControllerTests(const std::filesystem::path& folder,
                                       const std::vector<KeptControllerTest>& tested);

}  // namespace orvexa
