#pragma once
// Games hosted on the local network, found by their announcements (lan_announcement.h):
// LanAnnouncer sends one every couple of seconds to the addresses it is given (the local
// network's broadcast address, or 127.0.0.1 for a game on this computer only); LanBrowser
// listens on the discovery port of the address it is given and keeps the games heard of lately.
// It takes announcements only from this computer and private or link-local IPv4 addresses, at
// most one per sender every kMinGapMs, and keeps at most kMaxGames.

#include "app/net/lan_announcement.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

class QUdpSocket;

namespace tessalor {

// 127.0.0.0/8 and the private and link-local IPv4 ranges: where a game on the local network can be.
bool isLocalNetworkAddress(const QHostAddress &address);

struct LanGame {
    QHostAddress address; // the sender's
    LanAnnouncement announcement;
    qint64 heardMs = 0;
    // "ws://192.168.1.20:7470"
    QString url() const;
    // "192.168.1.20:7470"
    QString hostAndPort() const;
};

class LanAnnouncer : public QObject {
    Q_OBJECT

public:
    LanAnnouncer(std::function<LanAnnouncement()> what, std::vector<QHostAddress> targets,
                 quint16 port = kLanDiscoveryPort, std::chrono::milliseconds every = std::chrono::seconds(2),
                 QObject *parent = nullptr);
    ~LanAnnouncer() override;
    // Sends one announcement now (then every `every`).
    void announce();
    int sent() const { return m_sent; }

private:
    std::function<LanAnnouncement()> m_what;
    std::vector<QHostAddress> m_targets;
    quint16 m_port;
    QUdpSocket *m_socket = nullptr;
    QTimer m_timer;
    int m_sent = 0;
};

class LanBrowser : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxGames = 32;
    static constexpr qint64 kMinGapMs = 500;

    // Listens on `address` (127.0.0.1: games on this computer only; any IPv4 address: the local
    // network) at `port`; a game not heard of for `expiry` is dropped.
    LanBrowser(QHostAddress address, quint16 port = kLanDiscoveryPort,
               std::chrono::milliseconds expiry = std::chrono::seconds(7), QObject *parent = nullptr);
    ~LanBrowser() override;

    // False when the port cannot be taken.
    bool start();
    // Listens on another address from now on (the player chose the local network).
    bool listenOn(const QHostAddress &address);
    // Newest first.
    std::vector<LanGame> games() const;
    // One datagram as if it had arrived from `from` (what the socket hands on).
    void feed(const QByteArray &datagram, const QHostAddress &from);

signals:
    void changed();

private:
    void _read();
    void _expire();

    QHostAddress m_address;
    quint16 m_port;
    std::chrono::milliseconds m_expiry;
    QUdpSocket *m_socket = nullptr;
    QTimer m_sweep;
    QElapsedTimer m_clock;
    std::map<std::pair<QString, quint16>, LanGame> m_games; // by sender and game port
    std::map<QString, qint64> m_lastFrom;                   // sender -> when last taken
};

} // namespace tessalor
