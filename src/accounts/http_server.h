#pragma once
// A small HTTP/1.1 server for the account service: one request at a time per connection,
// keep-alive, Content-Length bodies only, and hard limits so that a slow or oversized client
// costs little: the head and the body must each fit a cap, a request must arrive whole within a
// time limit, and an idle connection is closed. Requests are framed by HttpRequestReader
// (core/http_request_reader.h), which refuses anything two readers could frame differently.
//
// Plain TCP by default; TLS when given a certificate and key.

#include "accounts/client_address.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <functional>

namespace tessalor::accounts {

struct HttpRequest {
    QByteArray method;
    QString path;                                // percent-decoded, without the query
    QList<QString> segments;                     // the path's segments, each percent-decoded
    QList<QPair<QString, QString>> query;        // decoded; "+" is a space
    QHash<QByteArray, QByteArray> headers;       // lower-case names
    QByteArray body;
    QHostAddress peer;
    QHostAddress client; // the player's address: the peer, or what a trusted proxy forwarded

    // The first value of `name`, or "".
    QString queryValue(const QString &name) const;
    bool hasQuery(const QString &name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

struct HttpLimits {
    int maxHeadBytes = 16 * 1024;
    qint64 maxBodyBytes = 64 * 1024;
    std::chrono::milliseconds requestTimeout{10000}; // from a request's first byte to its last
    std::chrono::milliseconds idleTimeout{30000};    // between requests on a kept connection
    int maxConnections = 1024;   // open connections in all (kept below the descriptor limit)
    int maxPerAddress = 64;      // open connections from one peer address
    TrustedProxies trustedProxies; // whose X-Forwarded-For names the client
};

class HttpServer : public QTcpServer {
    Q_OBJECT

public:
    // Answer exactly once through `reply`; it may be called later (after work on another thread).
    // Calling it after the connection went away does nothing.
    using Reply = std::function<void(HttpResponse)>;
    using Handler = std::function<void(const HttpRequest &, Reply)>;

    explicit HttpServer(Handler handler, HttpLimits limits = {}, QObject *parent = nullptr);

    // Serves TLS from now on. False with a sentence in `error` when the files cannot be used.
    bool useTls(const QString &certificateFile, const QString &keyFile, QString *error);
    bool tls() const { return !m_certificate.isNull(); }

    int openConnections() const { return m_open; }
    qint64 refusedConnections() const { return m_refused; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class HttpConnection;
    void _connectionClosed() { --m_open; }
    void _refuse(const char *reason, const QString &address);

    Handler m_handler;
    HttpLimits m_limits;
    QList<QSslCertificate> m_chain;
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_open = 0;
    QHash<QString, int> m_perAddress;
    qint64 m_refused = 0;
    qint64 m_lastRefusalLogMs = -1'000'000;
    qint64 m_unloggedRefusals = 0;
};

// Decodes a query string: pairs split at "&" and the first "=", "+" as space, percent-decoded.
QList<QPair<QString, QString>> parseQuery(const QByteArray &query);

} // namespace tessalor::accounts
