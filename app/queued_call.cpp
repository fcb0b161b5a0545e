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

}  // namespace orvexa
