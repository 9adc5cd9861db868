/*
 * Announces a hosted game over UDP at a fixed interval and, on the other side, collects such
 * announcements into a list of games. Received datagrams pass from the socket through feed(),
 * which filters by sender address and rate before decoding, and then into a table keyed by sender
 * and game port. A periodic sweep removes games that have gone quiet. Times in the table are
 * milliseconds on the browser's own clock, so they mean nothing outside it.
 */
#include "app/net/lan_discovery.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>

namespace tessalor {

bool isLocalNetworkAddress(const QHostAddress &a)
{
    bool ok = false;
    const QHostAddress v4(a.toIPv4Address(&ok));
    if (!ok)
        return false;
    return v4.isLoopback() || v4.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8) ||
           v4.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12) ||
           v4.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16) ||
           v4.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
}

QString LanGame::hostAndPort() const
{
    bool ok = false;
    const QHostAddress v4(address.toIPv4Address(&ok));
    return (ok ? v4.toString() : address.toString()) + QLatin1Char(':') + QString::number(announcement.port);
}

QString LanGame::url() const { return QStringLiteral("ws://") + hostAndPort(); }

// --- LanAnnouncer ------------------------------------------------------------------------------

LanAnnouncer::LanAnnouncer(std::function<LanAnnouncement()> what, std::vector<QHostAddress> targets, quint16 port,
                           std::chrono::milliseconds every, QObject *parent)
    : QObject(parent)
    , m_what(std::move(what))
    , m_targets(std::move(targets))
    , m_port(port)
    , m_socket(new QUdpSocket(this))
{
    // The timer first fires after one full interval, so nothing is sent at construction.
    m_timer.setInterval(every);
    connect(&m_timer, &QTimer::timeout, this, &LanAnnouncer::announce);
    m_timer.start();
}

LanAnnouncer::~LanAnnouncer() = default;

void LanAnnouncer::announce()
{
    // Calling an empty std::function would throw.
    if (!m_what)
        return;
    const QByteArray datagram = encodeAnnouncement(m_what());
    // Counts datagrams per target that the socket took whole, which does not show that anyone
    // received them.
    for (const QHostAddress &target : m_targets)
        if (m_socket->writeDatagram(datagram, target, m_port) == datagram.size())
            ++m_sent;
}

// --- LanBrowser --------------------------------------------------------------------------------

LanBrowser::LanBrowser(QHostAddress address, quint16 port, std::chrono::milliseconds expiry, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_port(port)
    , m_expiry(expiry)
{
    m_clock.start();
    m_sweep.setInterval(1000);
    connect(&m_sweep, &QTimer::timeout, this, &LanBrowser::_expire);
}

LanBrowser::~LanBrowser() = default;

bool LanBrowser::start()
{
    if (m_socket)
        return true;
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(m_address, m_port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        delete socket;
        return false;
    }
    // Set only after a successful bind, so a failed start() leaves no socket behind and can be
    // tried again.
    m_socket = socket;
    connect(m_socket, &QUdpSocket::readyRead, this, &LanBrowser::_read);
    m_sweep.start();
    return true;
}

bool LanBrowser::listenOn(const QHostAddress &address)
{
    m_address = address;
    delete m_socket;
    // start() returns early while this pointer is set, so it must be cleared for the new address
    // to be bound. Games already listed stay until they expire.
    m_socket = nullptr;
    return start();
}

std::vector<LanGame> LanBrowser::games() const
{
    std::vector<LanGame> out;
    for (const auto &[key, game] : m_games)
        out.push_back(game);
    std::sort(out.begin(), out.end(), [](const LanGame &a, const LanGame &b) { return a.heardMs > b.heardMs; });
    return out;
}

void LanBrowser::_read()
{
    // A bounded batch per wake-up: a flood cannot keep the game busy.
    for (int i = 0; i < 64 && m_socket->hasPendingDatagrams(); ++i) {
        // Reading one byte past the limit lets decodeAnnouncement see 513 bytes and refuse an
        // overlong datagram, rather than judge a cut-off one.
        const QNetworkDatagram d = m_socket->receiveDatagram(kMaxAnnouncementBytes + 1);
        feed(d.data(), d.senderAddress());
    }
    while (m_socket->hasPendingDatagrams())
        m_socket->receiveDatagram(1);
}

void LanBrowser::feed(const QByteArray &datagram, const QHostAddress &from)
{
    if (!isLocalNetworkAddress(from))
        return;
    const qint64 now = m_clock.elapsed();
    const QString sender = from.toString();
    const auto last = m_lastFrom.find(sender);
    if (last != m_lastFrom.end() && now - last->second < kMinGapMs)
        return;
    const std::optional<LanAnnouncement> a = decodeAnnouncement(datagram);
    if (!a)
        return;
    // Noted only after a successful decode, so malformed datagrams do not hold back the sender's
    // next good one.
    m_lastFrom[sender] = now;
    const auto key = std::pair(sender, a->port);
    auto it = m_games.find(key);
    if (it == m_games.end()) {
        // A full list turns away new games, while those already in it keep being refreshed.
        if (m_games.size() >= kMaxGames)
            return;
        it = m_games.emplace(key, LanGame{from, *a, now}).first;
    } else {
        it->second.announcement = *a;
        it->second.heardMs = now;
    }
    if (m_lastFrom.size() > 4 * kMaxGames)
        m_lastFrom.clear();
    emit changed();
}

void LanBrowser::_expire()
{
    const qint64 now = m_clock.elapsed();
    const auto before = m_games.size();
    // A game heard at 5000 with an expiry of 3000 is still kept at 8000 and goes at the first
    // sweep after that.
    std::erase_if(m_games, [&](const auto &entry) { return now - entry.second.heardMs > m_expiry.count(); });
    if (m_games.size() != before)
        emit changed();
}

} // namespace tessalor
