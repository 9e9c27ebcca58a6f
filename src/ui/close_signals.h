#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace korvalin {

// Turns SIGTERM (the session ending, `kill`), SIGINT (Ctrl-C in the terminal
// that started the window) and SIGHUP into a Qt signal, so that the window
// closes as if its close box were used: the folder is remembered. A signal
// handler may do next to nothing, so it only writes a byte into a pipe that
// the event loop watches. The handlers stay for as long as the object lives.
class CloseSignals : public QObject {
    Q_OBJECT

  public:
    CloseSignals();
    ~CloseSignals() override;

  signals:
    void Received();

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvalin
