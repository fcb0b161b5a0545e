// Whether what orvexactl wrote reached its standard output. A reader that goes away (`| head`) is
// an ordinary end; a full disk or a closed descriptor is a failure the user must hear of.
#pragma once

#include <string>
#include <string_view>

namespace orvexa::cli {

enum class OutputState { Written, ReaderGone, Failed };

struct OutputCheck {
    OutputState state = OutputState::Written;
    int error = 0;  // errno of the failure, 0 when unknown
};

// Makes a closed pipe a write error (EPIPE) instead of a signal that ends the process silently.
void IgnoreBrokenPipeSignal();

// Flushes std::cout and stdout and tells whether everything written so far arrived.
[[nodiscard]] OutputCheck FlushStandardOutput();

// Writes `text` to standard output after whatever std::cout holds, and tells whether it arrived;
// unlike a stream, it keeps the reason of a failed write.
[[nodiscard]] OutputCheck WriteStandardOutput(std::string_view text);

// The one-line message for a failed check, e.g. "orvexactl: cannot write to standard output: No
// space left on device".
[[nodiscard]] std::string OutputFailureMessage(const OutputCheck& check);

}  // namespace orvexa::cli
