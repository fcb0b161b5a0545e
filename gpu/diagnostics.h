// The diagnostic lines GPU operations write ("API call failed with error -5"): to standard output
// unless the program or a test hands them elsewhere. Never shown in a dialog.
#pragma once

#include <functional>
#include <string_view>

namespace orvexa {

using DiagnosticSink = std::function<void(std::string_view text)>;

// Hands `text` (whole lines, each ending in "\n") to the sink; safe from any thread.
void Diagnostic(std::string_view text);

// Formats one line printf-style (at most 159 characters) and hands it to the sink.
__attribute__((format(printf, 1, 2))) void PrintDiagnostic(const char* format, ...);

// Replaces the sink and returns the one it replaced; an empty sink means standard output.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

}  // namespace orvexa
