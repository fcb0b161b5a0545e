#include "gpu/diagnostics.h"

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
    static SinkSlot slot;
    return slot;
}

}  // namespace

void Diagnostic(std::string_view text) {
    SinkSlot& slot = Slot();
    const std::lock_guard guard(slot.lock);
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

}  // namespace orvexa
