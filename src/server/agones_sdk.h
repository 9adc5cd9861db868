#pragma once
// The game server's side of an Agones fleet: the local SDK server's REST interface on this
// machine (127.0.0.1, port AGONES_SDK_HTTP_PORT, 9358 unless set), told Ready once the server
// listens, a health ping every two seconds while it runs, and Shutdown when it stops.

#include <QObject>
#include <QTimer>

#include <functional>

class QNetworkAccessManager;

namespace tessalor {

class AgonesSdk : public QObject {
    Q_OBJECT

public:
    // `port` 0: AGONES_SDK_HTTP_PORT or 9358.
    explicit AgonesSdk(quint16 port = 0, QObject *parent = nullptr);

    quint16 port() const { return m_port; }
    // POST /ready, then /health every healthMs.
    void ready(int healthMs = 2000);
    // POST /shutdown; `done` runs once it is answered, failed, or a second went by.
    void shutdown(std::function<void()> done);

private:
    void _post(const char *path, std::function<void(bool)> done = {});

    QNetworkAccessManager *m_network;
    quint16 m_port;
    QTimer m_health;
};

} // namespace tessalor
