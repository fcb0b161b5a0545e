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

// Exit status of apply: 0 applied, 1 declined (nothing written), 2 failed: a step the card refused
// or a value out of its range (each named on `err`, one line per GPU and control), an option for
// a control a GPU lacks (nothing written), a GPU the table lacks, or a stop by SIGINT or SIGTERM
// (the GPU being written is finished, the next ones are not; `err` says which were written).
// Restore: 0 when every step was restored, 2 when one was not (named on `err`) or for a GPU the
// table lacks. `prompt` asks and tells the user; with `assumeYes` nothing is asked. The outcome
// message goes through the prompt.
int RunTuningRequest(const TuningRequest& request, GpuTable& table, platform::Prompt& prompt,
                     std::ostream& out, std::ostream& err);
// The same with `err` on standard error.
int RunTuningRequest(const TuningRequest& request, GpuTable& table, platform::Prompt& prompt,
                     std::ostream& out);

}  // namespace orvexa::cli
