// What the program's writes changed on the virtual cards, kept in a file between program runs:
// real cards keep their power limits, offsets, fan settings and device registers until the
// machine restarts, so one `orvexactl apply` is still in force for the next `orvexactl sensors`.
//
// The file belongs to one machine description; a file written for another machine, or one that
// does not fit the loaded cards in every count, is ignored and the cards start as described.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvexa::vdriver {

struct VirtualGpu;

// Where the program start keeps the state of `machineName`: ORVEXA_VDRIVER_STATE names the file
// ("off" or empty: no state is kept); without it, the session's runtime folder
// ($XDG_RUNTIME_DIR/orvexa-vdriver/<machine>.json), which, like the cards' own state, is gone
// after a restart. Empty when neither is set.
[[nodiscard]] std::string CardStatePath(const std::string& machineName);

// Puts the kept state back on the cards; false (and the cards untouched) when there is no file
// or it does not fit.
bool RestoreCardState(const std::string& path, const std::string& machineKey,
                      std::vector<std::unique_ptr<VirtualGpu>>& gpus);

// Writes the cards' state atomically: a crash leaves the previous file whole.
bool SaveCardState(const std::string& path, const std::string& machineKey,
                   const std::vector<std::unique_ptr<VirtualGpu>>& gpus);

}  // namespace orvexa::vdriver
