#pragma once
// The head of one HTTP/1.x request (request line and header fields), read with libhttp-parser:
// enough to tell a probe or scrape from a WebSocket upgrade on the same port.

#include <QByteArray>

#include <utility>
#include <vector>

namespace tessalor {

struct HttpHead {
    bool complete = false; // the blank line after the fields has arrived
    bool bad = false;      // not HTTP: the connection is dropped
    QByteArray method;     // "GET"
    QByteArray target;     // "/metrics?x" as sent
    std::vector<std::pair<QByteArray, QByteArray>> fields; // names lower-cased
    qsizetype length = 0;  // bytes of the head, once complete

    // The first field of that (lower-case) name, or empty.
    QByteArray field(const QByteArray &name) const;
    // The target without its query.
    QByteArray path() const;
    bool isUpgrade() const;
};

// Reads the head from the start of `bytes` (which may hold less than all of it, or more).
HttpHead parseHttpHead(const QByteArray &bytes);

} // namespace tessalor
