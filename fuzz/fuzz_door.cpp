// What the game port and the account service read before anything else: the head of an HTTP
// request (a probe, a scrape or a WebSocket upgrade) and the X-Forwarded-For a proxy sends.
// The first input line is the forwarded header, the rest the request head.
#include "accounts/client_address.h"
#include "ops/http_head.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray forwarded = newline < 0 ? bytes : bytes.left(newline);
    const QByteArray head = newline < 0 ? QByteArray() : bytes.mid(newline + 1);

    const tessalor::HttpHead parsed = tessalor::parseHttpHead(head);
    if (parsed.complete && parsed.bad)
        std::abort();
    if (parsed.complete) {
        if (parsed.length <= 0 || parsed.length > head.size())
            std::abort();
        (void)parsed.path();
        (void)parsed.isUpgrade();
        // The same head read again, with whatever followed it cut off, reads the same.
        const tessalor::HttpHead again = tessalor::parseHttpHead(head.left(parsed.length));
        if (!again.complete || again.target != parsed.target || again.fields != parsed.fields)
            std::abort();
    }

    static const tessalor::accounts::TrustedProxies proxies = [] {
        tessalor::accounts::TrustedProxies p;
        p.add(QStringLiteral("127.0.0.1"));
        p.add(QStringLiteral("10.0.0.0/8"));
        p.add(QStringLiteral("fd00::/8"));
        return p;
    }();
    const QHostAddress client = tessalor::accounts::clientAddress(QHostAddress::LocalHost, forwarded, proxies);
    // The answer is never empty and never one of the trusted proxies, unless it is the peer.
    if (client.isNull() || (proxies.contains(client) && client != QHostAddress(QHostAddress::LocalHost)))
        std::abort();
    return 0;
}
