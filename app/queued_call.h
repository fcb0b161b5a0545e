// Hands a worker thread's report to the thread that owns a Qt object, as a queued call: the
// worker never touches the interface thread's state itself.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace orvexa {

// A callable that any thread may invoke; each invocation runs `handler` later on the thread of
// `receiver` (nothing happens once the receiver is gone).
std::function<void()> QueuedOnThreadOf(QObject* receiver, std::function<void()> handler);

// For a worker that hands over a different call each time (the apply thread's completion with
// its outcome): every call posted runs later on the thread of `receiver`, or not at all once the
// receiver is gone.
std::function<void(std::function<void()>)> PosterToThreadOf(QObject* receiver);

}  // namespace orvexa
