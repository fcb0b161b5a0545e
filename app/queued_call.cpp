/*
 * Wraps a callback so that any thread may fire it while the work itself is queued to the event
 * loop of a receiver's thread. A QPointer watches the receiver, so once it is destroyed the call
 * is dropped and nothing is posted.
 */
#include "app/queued_call.h"

#include <QMetaObject>

namespace orvexa {

std::function<void()> QueuedOnThreadOf(QObject* receiver, std::function<void()> handler) {
    QPointer<QObject> target(receiver);
    return [target, handler = std::move(handler)] {
        if (target) {
            QMetaObject::invokeMethod(target.data(), handler, Qt::QueuedConnection);
        }
    };
}

std::function<void(std::function<void()>)> PosterToThreadOf(QObject* receiver) {
    QPointer<QObject> target(receiver);
    return [target](std::function<void()> call) {
        if (target) {
            QMetaObject::invokeMethod(target.data(), std::move(call), Qt::QueuedConnection);
        }
    };
}

}  // namespace orvexa
