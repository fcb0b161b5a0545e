// The channel is a QLocalServer on a Unix socket. Only the running instance listens there; a
// socket file that nobody answers on is what a crashed instance leaves, and is replaced.
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <utility>

#include "platform/instance_channel.h"

namespace orvexa::platform {
namespace {

constexpr char kShowLine[] = "show\n";
constexpr qint64 kShowLineLength = sizeof kShowLine - 1;
// A sender that says nothing useful is dropped: after a line longer than any request, or after
// this long without a whole line.
constexpr qint64 kLineLimit = 64;
constexpr int kIdleLimitMs = 5000;
// Connecting to a live server succeeds at once (the connection waits in its backlog), and to a
// dead socket file fails at once, so this is only a bound.
constexpr int kProbeTimeoutMs = 1000;

bool SomeoneListens(const QString& serverName) {
    QLocalSocket probe;
    probe.connectToServer(serverName);
    const bool connected = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return connected;
}

}  // namespace

InstanceChannel::InstanceChannel(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

InstanceChannel::~InstanceChannel() {
    if (server_ != nullptr && server_->isListening()) {
        server_->close();  // removes the socket file
    }
}

bool InstanceChannel::Listen() {
    if (server_ == nullptr) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::Accept);
    }
    if (server_->isListening()) {
        return true;
    }
    // Asked before listening: with access limited to the user, Qt binds the socket under a
    // temporary name and renames it into place, which would silently take over a live channel.
    // Two first instances cannot race here, as only the holder of the instance lock listens.
    if (SomeoneListens(serverName_)) {
        return false;
    }
    QLocalServer::removeServer(serverName_);  // what a crashed instance left, if anything
    return server_->listen(serverName_);
}

void InstanceChannel::Accept() {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        const auto read = [this, client] { ReadRequest(client); };
        connect(client, &QLocalSocket::readyRead, this, read);
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QTimer::singleShot(kIdleLimitMs, client, [client] { client->abort(); });
        // Bytes that came with the connection have no readyRead of their own.
        if (client->bytesAvailable() > 0) {
            read();
        }
    }
}

void InstanceChannel::ReadRequest(QLocalSocket* client) {
    if (client->canReadLine()) {
        const QByteArray line = client->readLine(kLineLimit + 1);
        client->abort();
        if (line == kShowLine) {
            emit ShowRequested();
        }
        return;
    }
    if (client->bytesAvailable() > kLineLimit) {
        client->abort();
    }
}

bool InstanceChannel::AskToShow(const QString& serverName, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    if (socket.write(kShowLine, kShowLineLength) != kShowLineLength) {
        return false;
    }
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) {
            return false;
        }
    }
    socket.disconnectFromServer();
    return true;
}

QString DefaultInstanceChannelName() {
    for (const char* variable : {"ORVEXA_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        const QString folder = qEnvironmentVariable(variable);
        if (!folder.isEmpty() && QDir::isAbsolutePath(folder)) {
            return QDir(folder).filePath(QStringLiteral("orvexa-instance"));
        }
    }
    return QDir::temp().filePath(QStringLiteral("orvexa-instance-%1").arg(::getuid()));
}

}  // namespace orvexa::platform
