#pragma once
// Where secrets (passwords, session tokens, players' pictures fetched with them) may travel: over
// an encrypted connection anywhere, or in plain text only to this computer.
//
// "This computer" has one meaning everywhere in the game: the name "localhost" (any case, with or
// without the trailing dot of a fully qualified name), an IPv4 literal in 127.0.0.0/8, the IPv6
// literal ::1, or an IPv4-mapped IPv6 literal of 127.0.0.0/8 (::ffff:127.x.y.z). No name is ever
// looked up: "127.0.0.1.example.org" and "localhost.example.org" are other computers, and so is
// any address of the local network.

#include <QStringView>
#include <QUrl>

namespace tessalor {

// Whether `host` (a URL's host; an IPv6 literal with or without its brackets) is this computer.
bool isLoopbackHost(QStringView host);

// https://, or http:// to a loopback host. Anything else (other schemes, no host, an invalid
// URL) is refused.
bool httpsOrLoopback(const QUrl &url);
// The same rule for WebSocket addresses: wss://, or ws:// to a loopback host.
bool wssOrLoopback(const QUrl &url);

} // namespace tessalor
