// `orvexactl apply` and `orvexactl restore`: a tuning set written to one GPU or to all, and the
// driver defaults written back, from the command line. The tuning set starts from what the
// selected GPU holds now; the options change only what they name.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

namespace orvexa {
class GpuTable;
namespace platform {
class Prompt;
}
}  // namespace orvexa

namespace orvexa::cli {

inline constexpr std::string_view kTuningUsage =
    "       orvexactl apply [--gpu N | --all] [--core-offset MHZ] [--mem-offset MHZ] [--power "
    "PCT]\n"
    "                       [--temp C] [--linked] [--priority] [--over-voltage MV]\n"
    "                       [--ov-percent PCT] [--voltage-lock MV] [--yes]\n"
    "       orvexactl restore [--gpu N | --all]\n";

struct TuningRequest {
    enum class Action { Apply, Restore };
    Action action = Action::Apply;
    int gpu = 0;
    bool allGpus = false;
    bool assumeYes = false;
    bool linked = false;
    bool priority = false;
    std::optional<int> coreOffsetMhz;
    std::optional<int> memoryOffsetMhz;
    std::optional<int> powerPercent;
    std::optional<int> temperatureC;
    std::optional<int> overVoltageMv;
    std::optional<int> overVoltagePercent;
    std::optional<int> voltageLockMv;
};

// `arguments` start with the command name; empty for a command line that is not one of these.
[[nodiscard]] std::optional<TuningRequest> ParseTuningRequest(
    std::span<const std::string_view> arguments);

// Exit status of apply: 0 applied, 1 cancelled, 2 failed (also for a GPU the table lacks).
// Restore: 0, or 2 for a GPU the table lacks. `prompt` asks and tells the user; with
// `assumeYes` nothing is asked. The outcome message goes through the prompt.
int RunTuningRequest(const TuningRequest& request, GpuTable& table, platform::Prompt& prompt,
                     std::ostream& out);

}  // namespace orvexa::cli
