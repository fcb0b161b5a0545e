/*
 * Keeps one process-wide sink behind a mutex and hands each diagnostic text to it or, when it is
 * empty, writes the text to standard output and flushes. PrintDiagnostic formats into a 160-byte
 * buffer before handing the text on.
 */
#include "gpu/diagnostics.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace orvexa {
namespace {

struct SinkSlot {
    std::mutex lock;  // the apply thread and the interface thread both write lines
    DiagnosticSink sink;
};

SinkSlot& Slot() {
    // A function-local static is built on its first use, so lines written during other static
    // initialisation still find a sink slot.
    static SinkSlot slot;
    return slot;
}

}  // namespace

void Diagnostic(std::string_view text) {
    SinkSlot& slot = Slot();
    const std::lock_guard guard(slot.lock);
    // The sink runs while the lock is held, so texts from different threads never interleave.
    if (slot.sink) {
        slot.sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
    SinkSlot& slot = Slot();
    const std::lock_guard guard(slot.lock);
    return std::exchange(slot.sink, std::move(sink));
}

void PrintDiagnostic(const char* format, ...) {
    std::array<char, 160> line{};
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    if (length > 0) {
        // vsnprintf returns the length the text would have had without cutting, so a longer line
        // is cut to the 159 characters the buffer holds; a negative result or an empty text writes
        // nothing.
        Diagnostic(std::string_view(line.data(), std::min<std::size_t>(length, line.size() - 1)));
    }
}

}  // namespace orvexa
