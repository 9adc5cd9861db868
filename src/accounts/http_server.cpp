#include "accounts/http_server.h"

#include "core/http_request_reader.h"
#include "ops/json_log.h"
#include "ops/tls_files.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace tessalor::accounts {

QString HttpRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : query)
        if (key == name)
            return value;
    return {};
}

bool HttpRequest::hasQuery(const QString &name) const
{
    for (const auto &pair : query)
        if (pair.first == name)
            return true;
    return false;
}

QList<QPair<QString, QString>> parseQuery(const QByteArray &query)
{
    QList<QPair<QString, QString>> out;
    for (QByteArray pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

namespace {

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 505: return "HTTP Version Not Supported";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

HttpResponse errorResponse(int status, const char *sentence)
{
    HttpResponse r;
    r.status = status;
    r.body = QByteArray("{\"error\":\"") + sentence + "\"}";
    return r;
}

} // namespace

// One client connection: reads one request, hands it over, writes the answer, then the next.
class HttpConnection : public QObject {
public:
    HttpConnection(HttpServer *server, QTcpSocket *socket)
        : QObject(server), m_server(server), m_socket(socket),
          m_reader({server->m_limits.maxHeadBytes, server->m_limits.maxBodyBytes})
    {
        socket->setParent(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { _timedOut(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { _read(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { _close(); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this] { _close(); });
        // The handshake counts toward the first request's time limit.
        m_timer.start(m_server->m_limits.requestTimeout);
        m_inRequest = true;
    }

private:
    void _read()
    {
        if (m_closing)
            return;
        m_buffer.append(m_socket->readAll());
        // A client that keeps sending while its request is handled gets no more room than one
        // whole request.
        const HttpLimits &limits = m_server->m_limits;
        if (m_busy && m_buffer.size() > limits.maxHeadBytes + limits.maxBodyBytes) {
            _close();
            return;
        }
        if (!m_busy)
            _parse();
    }

    void _parse()
    {
        if (m_closing || m_busy)
            return;
        if (m_buffer.isEmpty() && !m_reader.started()) {
            m_inRequest = false;
            m_timer.start(m_server->m_limits.idleTimeout);
            return;
        }
        if (!m_inRequest) {
            m_inRequest = true;
            m_timer.start(m_server->m_limits.requestTimeout);
        }
        m_buffer.remove(0, m_reader.feed(m_buffer));
        switch (m_reader.status()) {
        case HttpRequestReader::Status::needMore:
            return; // the rest is on its way, within the request's time limit
        case HttpRequestReader::Status::failed:
            _fail(m_reader.fault());
            return;
        case HttpRequestReader::Status::complete:
            break;
        }
        const HttpRequestHead &head = m_reader.request();
        HttpRequest request;
        // A HEAD is answered as the GET it stands for, without the body.
        request.method = head.method == "HEAD" ? QByteArray("GET") : head.method;
        for (const auto &[name, value] : head.headers)
            if (!request.headers.contains(name))
                request.headers.insert(name, value);
        request.body = head.body;
        const QByteArray &target = head.target;
        const qsizetype q = target.indexOf('?');
        const QByteArray rawPath = q < 0 ? target : target.left(q);
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
        for (const QByteArray &segment : rawPath.split('/')) {
            if (!segment.isEmpty())
                request.segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
        }
        if (q >= 0)
            request.query = parseQuery(target.mid(q + 1));
        request.peer = m_socket->peerAddress();
        request.client = clientAddress(request.peer, request.headers.value("x-forwarded-for"),
                                       m_server->m_limits.trustedProxies);
        m_keepAlive = head.keepAlive;
        m_head = head.method == "HEAD";
        m_reader.reset();

        m_busy = true;
        m_timer.stop();
        QPointer<HttpConnection> self(this);
        m_server->m_handler(request, [self](HttpResponse response) {
            if (self)
                self->_respond(response);
        });
    }

    void _respond(const HttpResponse &r)
    {
        if (m_closing)
            return;
        m_busy = false;
        m_inRequest = false;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) +
                         "\r\n";
        if (!r.body.isEmpty() || r.status != 204)
            out += "Content-Type: " + r.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        out += "Cache-Control: no-store\r\n";
        for (const auto &[name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        out += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        // The answer to a HEAD has the length of the body it would have had, but no body: the
        // client reads its next answer right after the empty line.
        if (!m_head)
            out += r.body;
        m_socket->write(out);
        if (!m_keepAlive) {
            _shutdown();
            return;
        }
        // The next request (already buffered, perhaps) is taken from the event loop, not from
        // here: a stack of pipelined requests must not become a stack of calls.
        QMetaObject::invokeMethod(this, [this] { _parse(); }, Qt::QueuedConnection);
    }

    void _fail(HttpRequestReader::Fault fault)
    {
        using Fault = HttpRequestReader::Fault;
        const int status = HttpRequestReader::statusFor(fault);
        switch (fault) {
        case Fault::headTooLarge: return _fail(400, "The request is too large.");
        case Fault::bodyTooLarge: return _fail(status, "The request body is too large.");
        case Fault::lengthRequired: return _fail(status, "Send the body with a length.");
        case Fault::version: return _fail(status, "Send the request in HTTP/1.1.");
        default: return _fail(status, "The request could not be read.");
        }
    }

    void _fail(int status, const char *sentence)
    {
        m_keepAlive = false;
        m_head = false;
        m_busy = true; // nothing more is read from this client
        _respond(errorResponse(status, sentence));
    }

    void _timedOut()
    {
        if (m_busy)
            return;
        if (m_inRequest && (!m_buffer.isEmpty() || m_reader.started())) {
            _fail(408, "The request took too long to arrive.");
            return;
        }
        _shutdown();
    }

    void _shutdown()
    {
        m_closing = true;
        m_timer.stop();
        m_socket->disconnectFromHost();
        // A client that does not read its answer does not hold the socket for long.
        QTimer::singleShot(std::chrono::seconds(5), this, [this] { _close(); });
    }

    void _close()
    {
        if (m_closed)
            return;
        m_closed = true;
        m_closing = true;
        m_timer.stop();
        m_socket->abort();
        m_server->_connectionClosed();
        deleteLater();
    }

    HttpServer *m_server;
    QTcpSocket *m_socket;
    QTimer m_timer;
    QByteArray m_buffer; // bytes not yet taken by the reader: the rest of a pipelined stream
    HttpRequestReader m_reader;
    bool m_busy = false;
    bool m_head = false; // the request being answered is a HEAD
    bool m_inRequest = false;
    bool m_keepAlive = true;
    bool m_closing = false;
    bool m_closed = false;
};

HttpServer::HttpServer(Handler handler, HttpLimits limits, QObject *parent)
    : QTcpServer(parent), m_handler(std::move(handler)), m_limits(limits)
{
    // Out of descriptors (or another refusal of the system): accepting again at once would only
    // spin on the same pending connection. Pause, say so, try again shortly.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError e) {
        pauseAccepting();
        JsonLog::error("accept_failed", {{QStringLiteral("error"), static_cast<int>(e)}, {QStringLiteral("open"), m_open}});
        QTimer::singleShot(250, this, [this] { resumeAccepting(); });
    });
}

bool HttpServer::useTls(const QString &certificateFile, const QString &keyFile, QString *error)
{
    // Read once each, by OpenSSL: RSA, elliptic-curve and Ed25519 keys alike.
    QSslConfiguration ssl;
    QString sentence;
    if (!loadTlsFiles(certificateFile, keyFile, ssl, sentence)) {
        if (error)
            *error = QStringLiteral("HTTPS cannot start: %1 (%2, %3).").arg(sentence, certificateFile, keyFile);
        return false;
    }
    m_chain = ssl.localCertificateChain();
    m_certificate = m_chain.first();
    m_key = ssl.privateKey();
    return true;
}

void HttpServer::_refuse(const char *reason, const QString &address)
{
    ++m_refused;
    // A flood is logged once a second at most, with the count of the refusals in between.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastRefusalLogMs < 1000) {
        ++m_unloggedRefusals;
        return;
    }
    QJsonObject fields{{QStringLiteral("reason"), QLatin1String(reason)}, {QStringLiteral("open"), m_open}};
    if (!address.isEmpty())
        fields.insert(QStringLiteral("address"), address);
    if (m_unloggedRefusals > 0)
        fields.insert(QStringLiteral("also_refused"), m_unloggedRefusals);
    JsonLog::warn("connection_refused", fields);
    m_lastRefusalLogMs = now;
    m_unloggedRefusals = 0;
}

void HttpServer::incomingConnection(qintptr descriptor)
{
    if (m_open >= m_limits.maxConnections) {
        // Refused before a socket is made: the descriptor is closed at once.
        ::close(static_cast<int>(descriptor));
        _refuse("capacity", QString());
        return;
    }
    QTcpSocket *socket = nullptr;
    if (tls()) {
        auto *ssl = new QSslSocket;
        if (!ssl->setSocketDescriptor(descriptor)) {
            delete ssl;
            return;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(m_chain);
        config.setPrivateKey(m_key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(config);
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
    }
    const QString address = socket->peerAddress().toString();
    if (m_perAddress.value(address) >= m_limits.maxPerAddress) {
        socket->abort();
        delete socket;
        _refuse("address", address);
        return;
    }
    ++m_open;
    ++m_perAddress[address];
    auto *connection = new HttpConnection(this, socket);
    connect(connection, &QObject::destroyed, this, [this, address] {
        if (--m_perAddress[address] <= 0)
            m_perAddress.remove(address);
    });
}

} // namespace tessalor::accounts
