#pragma once
// SIGTERM, SIGINT and SIGHUP brought into the event loop: the handler only writes the signal's
// number to one end of a socket pair, and a QSocketNotifier on the other end emits the Qt signal
// from the loop, where anything may be done.

#include <QObject>

class QSocketNotifier;

namespace tessalor {

class UnixSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; one instance per process.
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;
    bool isValid() const { return m_notifier != nullptr; }

signals:
    // SIGTERM or SIGINT (`signalNumber` says which).
    void stopRequested(int signalNumber);
    // SIGHUP.
    void reloadRequested();

private:
    void _onReadable();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tessalor
