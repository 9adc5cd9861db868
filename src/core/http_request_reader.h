#pragma once
// Reads HTTP/1.1 requests off a byte stream for the game's small HTTP listeners (the account
// service, the browser sign-in callback). The framing is libhttp-parser's; on top of it the reader
// holds requests to the strict grammar, because a request that two readers could frame
// differently (a proxy in front of us and us) is how bodies get smuggled into the next request:
//
//   - lines end in CR LF only; no bare CR or LF anywhere in the head, no control characters, no
//     folded header lines, no white space between a header's name and its colon;
//   - the request line is exactly "METHOD SP target SP HTTP/1.0|1.1" (other versions: 505);
//   - Content-Length is digits only, given at most once; Transfer-Encoding is refused (411);
//   - HTTP/1.1 requests carry exactly one Host, HTTP/1.0 at most one;
//   - the head (request line and headers) and the body each fit a cap.
//
// One request at a time: feed() stops after a whole request and leaves the bytes after it (a
// pipelined next request) to the caller, who feeds them again after reset().

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <memory>

namespace tessalor {

struct HttpRequestHead {
    QByteArray method; // as sent, e.g. "GET"
    QByteArray target; // the request target, e.g. "/api/x?y=1"
    int versionMinor = 1; // HTTP/1.<versionMinor>
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, values trimmed, in order
    QByteArray body;
    bool keepAlive = true; // what the client asked for (HTTP/1.0 needs "keep-alive")

    // The value of the first header called `name` (lower case), or "".
    QByteArray header(QByteArrayView name) const;
};

class HttpRequestReader {
public:
    struct Limits {
        int maxHeadBytes = 16 * 1024; // request line and headers, line ends included
        qint64 maxBodyBytes = 64 * 1024;
    };

    enum class Status { needMore, complete, failed };
    enum class Fault {
        none,
        malformed,      // 400
        headTooLarge,   // 431
        bodyTooLarge,   // 413
        lengthRequired, // 411: a body sent in chunks
        version,        // 505
    };

    explicit HttpRequestReader(Limits limits);
    HttpRequestReader() : HttpRequestReader(Limits{}) {}
    ~HttpRequestReader();
    HttpRequestReader(const HttpRequestReader &) = delete;
    HttpRequestReader &operator=(const HttpRequestReader &) = delete;

    // Takes bytes of the stream; returns how many it took. Once the status is `complete` it takes
    // nothing more until reset(); once `failed`, never again (the connection is beyond repair).
    qsizetype feed(QByteArrayView data);
    Status status() const;
    Fault fault() const;
    // The whole request once the status is `complete`.
    const HttpRequestHead &request() const;
    // Ready for the next request on the same connection.
    void reset();
    // True while the current request has bytes but is not complete yet.
    bool started() const;

    // The status code that goes with a fault (400, 411, 413, 431, 505).
    static int statusFor(Fault fault);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tessalor
