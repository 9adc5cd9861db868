/*
 * Works out which address a request counts as coming from. Proxies are held as subnets, and the
 * forwarded header is consulted only when the peer lies in one of them. The header is then walked
 * from its right end, the part written by the nearest proxy, towards the left.
 */
#include "accounts/client_address.h"

namespace tessalor::accounts {

namespace {

// Compares IPv4 peers given as IPv4-mapped IPv6 addresses with plain IPv4 networks.
QHostAddress plain(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

} // namespace

bool TrustedProxies::add(const QString &addressOrNetwork)
{
    const QString text = addressOrNetwork.trimmed();
    if (text.contains(QLatin1Char('/'))) {
        const QPair<QHostAddress, int> network = QHostAddress::parseSubnet(text);
        if (network.first.isNull())
            return false;
        m_networks.append(network);
        return true;
    }
    const QHostAddress address(text);
    if (address.isNull())
        return false;
    // A single address is stored as a network of full prefix length, so one subnet test serves
    // both forms.
    m_networks.append({address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128});
    return true;
}

bool TrustedProxies::contains(const QHostAddress &address) const
{
    const QHostAddress a = plain(address);
    for (const auto &network : m_networks)
        if (a.isInSubnet(network))
            return true;
    return false;
}

QHostAddress clientAddress(const QHostAddress &peer, const QByteArray &forwardedFor, const TrustedProxies &proxies)
{
    if (proxies.isEmpty() || !proxies.contains(peer) || forwardedFor.trimmed().isEmpty())
        return plain(peer);
    const QList<QByteArray> hops = forwardedFor.split(',');
    for (auto it = hops.crbegin(); it != hops.crend(); ++it) {
        // A bare IPv6 address has several colons, so it passes through whole.
        QByteArray hop = it->trimmed();
        // "[2001:db8::1]:443" or "192.0.2.1:443" as some proxies write them.
        if (hop.startsWith('[') && hop.contains(']'))
            hop = hop.mid(1, hop.indexOf(']') - 1);
        else if (hop.count(':') == 1)
            hop = hop.left(hop.indexOf(':'));
        const QHostAddress address(QString::fromLatin1(hop));
        if (address.isNull())
            return plain(peer);
        // For "A, B, P" with only P a proxy, P is skipped and B returned; A, which the client may
        // have written itself, is never read.
        if (!proxies.contains(address))
            return plain(address);
    }
    return plain(peer);
}

} // namespace tessalor::accounts
