// Requests to end the process from outside (SIGTERM from the session or systemd, SIGINT from a
// terminal, SIGHUP when the terminal goes away), delivered on the interface thread as a Qt signal,
// so that the program ends the orderly way: workers stopped, fans back to the driver, settings
// saved, the instance lock released.
#pragma once

#include <QObject>
#include <memory>

namespace orvexa::platform {

class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts back the dispositions that were in place before Install (the defaults in the program).
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Handles SIGTERM, SIGINT and SIGHUP from now on; each arrives as Requested once the event
    // loop turns. False when the channel from the handler could not be made, a handler could not
    // be set, or another object has them installed (a process has one set of dispositions).
    bool Install();

  signals:
    void Requested(int signalNumber);

  private:
    struct Installation;
    void Drain();

    std::unique_ptr<Installation> installation_;
};

}  // namespace orvexa::platform
