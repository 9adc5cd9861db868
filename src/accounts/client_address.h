#pragma once
// Who a request comes from. Behind a load balancer every connection comes from the balancer, so
// the address of the player is taken from its X-Forwarded-For header — but only when the
// connection really comes from a proxy the operator named (`--trusted-proxy`); anybody else could
// write any address there.

#include <QByteArray>
#include <QHostAddress>
#include <QList>

namespace tessalor::accounts {

class TrustedProxies {
public:
    TrustedProxies() = default;
    // Addresses ("10.0.0.5") or networks ("10.0.0.0/8", "fd00::/8"); false for one it cannot read.
    bool add(const QString &addressOrNetwork);
    bool isEmpty() const { return m_networks.isEmpty(); }
    bool contains(const QHostAddress &address) const;

private:
    QList<QPair<QHostAddress, int>> m_networks;
};

// The client address of a request that arrived from `peer` with this X-Forwarded-For value
// (empty when absent): the peer itself unless it is a trusted proxy, else the right-most address
// of the header that is not itself a trusted proxy (each proxy appends the address it saw). A
// header that cannot be read leaves the proxy's own address.
QHostAddress clientAddress(const QHostAddress &peer, const QByteArray &forwardedFor, const TrustedProxies &proxies);

} // namespace tessalor::accounts
