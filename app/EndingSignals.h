// The signals that end a program (SIGTERM, SIGINT, SIGHUP), heard on the main thread: the
// handler only writes the signal's number into a pipe whose other end the main loop watches, in
// every loop it runs (a modal alert's too). A second such signal while the first is still being
// handled ends the process at once.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class EndingSignals : public QObject
{
    Q_OBJECT
  public:
    // Installs the handlers; handler runs on the main thread with the signal's number.
    explicit EndingSignals(std::function<void(int signalNumber)> handler, QObject *parent = nullptr);
    // Puts the default handling back.
    ~EndingSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

  private:
    void readSignal();

    std::function<void(int)> m_handler;
    QSocketNotifier *m_notifier = nullptr;
};
