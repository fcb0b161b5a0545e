// The way a second start of the same user reaches the running instance: it sends one line,
// "show\n", and ends; the running instance brings its window to the front. A local socket in the
// user's own runtime folder, so only that user's starts reach it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace orvexa::platform {

class InstanceChannel : public QObject {
    Q_OBJECT

  public:
    explicit InstanceChannel(QString serverName, QObject* parent = nullptr);
    ~InstanceChannel() override;
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // Listens for second starts; the first instance calls it once. A socket left behind by an
    // instance that crashed is removed when nobody answers on it; false when an instance is
    // listening there already or the socket cannot be made.
    bool Listen();

    // Sends "show\n" to the instance listening on `serverName`, waiting at most about
    // `timeoutMs` for each step (connect, send). Blocks the calling thread; needs no event loop.
    // True when the line was handed to the listening instance.
    static bool AskToShow(const QString& serverName, int timeoutMs);

  signals:
    void ShowRequested();

  private:
    void Accept();
    void ReadRequest(QLocalSocket* client);

    QString serverName_;
    QLocalServer* server_ = nullptr;
};

// "$XDG_RUNTIME_DIR/orvexa-instance" (ORVEXA_RUNTIME_DIR names another folder); without either,
// "orvexa-instance-<uid>" in the temporary folder.
QString DefaultInstanceChannelName();

}  // namespace orvexa::platform
