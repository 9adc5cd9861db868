/*
 * Signs a player in through the system browser, using a short-lived HTTP listener on this machine
 * to receive the result. `run` listens, opens the start address and waits for `finished`. The
 * browser's first request is kept in `m_first` and answered with a page whose script sends back
 * the URL fragment, which browsers do not put in a request; the second request joins both into one
 * address. Success, cancelling, a failed start and both timers all end in `_finish`, where the
 * first call wins. `parseGoogleCallback` then reads the token, name and picture from that address,
 * and `signInWithGoogle` ties the steps together.
 */
#include "app/net/google_signin.h"

#include "app/net/corvalen.h"
#include "app/net/signal_wait.h"
#include "core/http_request_reader.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QHash>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace tessalor {

namespace {

// The page the browser lands on. While the sign-in is still open its script sends the fragment
// back as the query (an empty query when there is none); the last page has no script.
const char *const kPageScript =
    "var f=location.hash.slice(1);"
    "if(f){location.replace('/?'+f);}else{fetch('/?',{cache:'no-store'}).catch(function(){});}";
const char *const kPageStyle =
    "html{background:#101217;color:#eceff1;font:16px/1.5 system-ui,sans-serif}"
    "main{max-width:28em;margin:18vh auto;padding:0 24px;text-align:center}"
    "h1{color:#ff5252;letter-spacing:.08em;font-size:28px}";

// The hash covers the exact bytes between the tags, so `_page` must insert the same constants with
// nothing added around them. Even one extra newline there would make the browser refuse the script
// or the style.
QByteArray cspHash(const char *source)
{
    return "'sha256-" + QCryptographicHash::hash(source, QCryptographicHash::Sha256).toBase64() + "'";
}

// Any status without a case of its own is sent as 431, so a new status needs a case here first.
// Every text starts with three digits and a space, which `_reply` cuts off.
QByteArray statusLine(int status)
{
    switch (status) {
    case 200:
        return "200 OK";
    case 400:
        return "400 Bad Request";
    case 404:
        return "404 Not Found";
    case 405:
        return "405 Method Not Allowed";
    default:
        return "431 Request Header Fields Too Large";
    }
}

// "+" is a space, %XX an escaped byte; the bytes must be UTF-8. A stray "%" fails.
std::optional<QString> formDecode(QStringView text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    // Bytes are collected first and read as UTF-8 only at the end, because one character may span
    // several escapes: "%C3%A9" becomes two bytes and then the single letter "é".
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%') {
            // Both hex digits must exist: in "%4" at i = 0, i + 2 equals the size of 2 and
            // decoding fails, while "%41" has size 3 and gives "A".
            if (i + 2 >= in.size() || !isxdigit(static_cast<unsigned char>(in[i + 1])) ||
                !isxdigit(static_cast<unsigned char>(in[i + 2])))
                return std::nullopt;
            out.append(static_cast<char>(QByteArray(in.constData() + i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            out.append(c);
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8.decode(out);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

// Running sign-ins by requested port. Port 0 is not entered, since the system then gives each
// listener a free port and they cannot collide. The QPointer turns null if a flow is destroyed.
QHash<quint16, QPointer<BrowserSignIn>> &activeFlows()
{
    static QHash<quint16, QPointer<BrowserSignIn>> flows;
    return flows;
}

} // namespace

// Has no trailing slash because request targets, which start with "/", are appended to it. The
// host must stay the one `run` listens on and `_handle` compares with the Host header.
QString googleCallbackAddress(quint16 port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

QString corvalenOAuthStartUrl(const QString &redirect, const QString &apiRoot)
{
    return apiRoot + QStringLiteral("/auth/oauth/google/start?redirect=") +
           QString::fromLatin1(QUrl::toPercentEncoding(redirect));
}

QString corvalenOAuthStartUrl(const QString &redirect)
{
    return corvalenOAuthStartUrl(redirect, Account::defaultApiRoot());
}

// Absent for an invalid address, a malformed pair anywhere, or a missing or empty token. Name and
// picture are optional.
std::optional<GoogleSignInResult> parseGoogleCallback(const QUrl &address)
{
    if (!address.isValid())
        return std::nullopt;
    // The fragment wins and the query is read only when there is none; the two are not merged. The
    // text stays encoded until it is split, so "token=a%26b&name=Ann+Lee" gives the token "a&b"
    // and the name "Ann Lee" instead of breaking at the escaped "&".
    const QString fragment = address.fragment(QUrl::FullyEncoded);
    const QString source = fragment.isEmpty() ? address.query(QUrl::FullyEncoded) : fragment;
    std::map<QString, QString> params;
    for (QStringView pair : QStringView(source).split(u'&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf(u'=');
        // A pair without "=" is a name with an empty value.
        const auto name = formDecode(eq < 0 ? pair : pair.left(eq));
        const auto value = formDecode(eq < 0 ? QStringView() : pair.mid(eq + 1));
        if (!name || !value)
            return std::nullopt;
        params[*name] = *value; // a repeated name: the last one counts
    }
    const auto token = params.find(QStringLiteral("token"));
    if (token == params.end() || token->second.isEmpty())
        return std::nullopt;
    GoogleSignInResult result{token->second, {}, {}};
    if (auto it = params.find(QStringLiteral("name")); it != params.end())
        result.name = it->second;
    if (auto it = params.find(QStringLiteral("picture")); it != params.end())
        result.picture = it->second;
    return result;
}

// --- the browser step -------------------------------------------------------------------------

BrowserSignIn::Opener BrowserSignIn::systemBrowser()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

// Only prepares the listener and the timers; no port is taken until `run`. Accepted sockets are
// children of `m_server`, which is how `_accept` counts them and the destructor finds them.
BrowserSignIn::BrowserSignIn(quint16 port, std::chrono::milliseconds limit, Opener opener,
                             std::chrono::milliseconds clientTimeout, std::chrono::milliseconds fragmentWait,
                             QObject *parent)
    : QObject(parent), m_port(port), m_limit(limit), m_clientTimeout(clientTimeout),
      m_fragmentWait(fragmentWait), m_opener(std::move(opener)), m_server(new QTcpServer(this))
{
    m_server->setMaxPendingConnections(kMaxConnections);
    connect(m_server, &QTcpServer::newConnection, this, &BrowserSignIn::_accept);
    m_limitTimer.setSingleShot(true);
    connect(&m_limitTimer, &QTimer::timeout, this, [this] { _finish(std::nullopt); });
    m_fragmentTimer.setSingleShot(true);
    connect(&m_fragmentTimer, &QTimer::timeout, this, [this] {
        // No script ran on the page: what the first request brought is all there is.
        _finish(QUrl::fromEncoded(googleCallbackAddress(this->port()).toLatin1() + *m_first, QUrl::StrictMode));
    });
}

// Does not emit `finished`; a waiting `run` ends because its sender is gone.
BrowserSignIn::~BrowserSignIn()
{
    m_server->close();
    if (auto &flows = activeFlows(); flows.value(m_port) == this)
        flows.remove(m_port);
    // Answers already written still reach the browser: their sockets outlive us briefly.
    for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>()) {
        if (!socket->property("answered").toBool()) {
            socket->abort();
            continue;
        }
        // Without this the socket would be deleted along with `m_server`, possibly before its
        // answer is sent. The timer bounds its life if the browser does not close the connection.
        socket->setParent(nullptr);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(m_clientTimeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
}

bool BrowserSignIn::listening() const { return m_server->isListening(); }

QHostAddress BrowserSignIn::listenAddress() const { return m_server->serverAddress(); }

// The requested port may be 0, so the real one is known only while listening.
quint16 BrowserSignIn::port() const { return m_server->isListening() ? m_server->serverPort() : m_port; }

// Works once per object: a second call returns absent at once. Absent also stands for cancelled,
// timed out and could not start, with no distinction between them.
QCoro::Task<std::optional<QUrl>> BrowserSignIn::run(StartAddress startAddress)
{
    if (m_started)
        co_return std::nullopt;
    m_started = true;
    if (m_port != 0) {
        // One sign-in per port: a new one abandons whatever an earlier, forgotten one waits for.
        auto &flows = activeFlows();
        // The earlier flow must be cancelled before `listen`, since its `_finish` closes the
        // server that holds the port. It also removes its own entry, so ours is inserted
        // afterwards.
        if (QPointer<BrowserSignIn> earlier = flows.value(m_port); earlier && earlier != this)
            earlier->cancel();
        flows.insert(m_port, this);
    }
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), m_port)) {
        _finish(std::nullopt);
        co_return std::nullopt;
    }
    // The limit already runs while the browser is being opened, so it covers the whole sign-in and
    // not just the wait after the first request.
    m_limitTimer.start(m_limit);
    QUrl start;
    try {
        start = startAddress ? startAddress(googleCallbackAddress(m_server->serverPort())) : QUrl();
    } catch (...) {
        start = QUrl();
    }
    if (!start.isValid() || !m_opener || !m_opener(start)) {
        _finish(std::nullopt);
        co_return std::nullopt;
    }
    // The opener may have let the sign-in end before it returned, for example through `cancel`.
    // `finished` has then been emitted already, and waiting for it would miss it.
    if (m_done)
        co_return m_result;
    // Ends, abandoned, when this component is destroyed first: nothing of us is touched then.
    auto finished = untilSignal(this, &BrowserSignIn::finished);
    const auto address = co_await finished;
    // Two layers: the outer value is absent when this object was destroyed during the wait, the
    // inner one when the sign-in ended without an address. The result comes from the signal and
    // not from `m_result`, which may no longer exist.
    co_return address ? *address : std::nullopt;
}

void BrowserSignIn::cancel() { _finish(std::nullopt); }

void BrowserSignIn::_finish(std::optional<QUrl> address)
{
    if (m_done)
        return;
    // Set before anything else so that a call made from within the steps below, or from a receiver
    // of `finished`, returns at once.
    m_done = true;
    m_result = address;
    m_limitTimer.stop();
    m_fragmentTimer.stop();
    m_server->close();
    // The entry may already belong to a newer flow on the same port, which must stay registered.
    if (auto &flows = activeFlows(); flows.value(m_port) == this)
        flows.remove(m_port);
    // Kept last: a receiver may destroy this object, so no member may be touched afterwards.
    // Closing the server ends listening but leaves accepted sockets open to send their answers.
    emit finished(std::move(address));
}

void BrowserSignIn::_accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The count includes the socket just taken, so exactly `kMaxConnections` may be open at
        // once; answered ones count until they are gone.
        if (m_done || m_server->findChildren<QTcpSocket *>().size() > kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Each connection frames its one request with a reader of its own.
        auto reader = std::make_shared<HttpRequestReader>(HttpRequestReader::Limits{kMaxRequestBytes, 0});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] { _read(socket, *reader); });
        // A client that dawdles over its request loses its connection.
        QTimer::singleShot(m_clientTimeout, socket, [socket] {
            if (!socket->property("answered").toBool())
                socket->abort();
        });
        // Bytes that arrived before `readyRead` was connected would not be announced again.
        if (socket->bytesAvailable() > 0)
            _read(socket, *reader);
    }
}

// May run several times for one request: while the reader needs more it keeps what it has, and the
// next `readyRead` continues from there.
void BrowserSignIn::_read(QTcpSocket *socket, HttpRequestReader &reader)
{
    if (socket->property("answered").toBool()) {
        socket->readAll(); // one request per connection; anything after it is ignored
        return;
    }
    const QByteArray data = socket->read(kMaxRequestBytes + 1);
    const qsizetype taken = reader.feed(data);
    switch (reader.status()) {
    case HttpRequestReader::Status::needMore:
        return;
    case HttpRequestReader::Status::failed:
        _reply(socket, reader.fault() == HttpRequestReader::Fault::headTooLarge ? 431 : 400);
        return;
    case HttpRequestReader::Status::complete:
        break;
    }
    // A GET has no body; bytes after the request mean a body or a second request.
    if (taken < data.size() || socket->bytesAvailable() > 0) {
        _reply(socket, 400);
        return;
    }
    _handle(socket, reader.request());
}

void BrowserSignIn::_handle(QTcpSocket *socket, const HttpRequestHead &request)
{
    // The target is later pasted behind our own origin and may get a fragment appended. A full URL
    // or a "#" of its own would change what the joined address means.
    if (!request.target.startsWith('/') || request.target.contains('#')) {
        _reply(socket, 400);
        return;
    }
    // Only a browser that was sent to our own address: not a page that reached us under
    // another host name.
    const QByteArray ownHost = "127.0.0.1:" + QByteArray::number(port());
    // Compared as a whole, port included: "localhost:5000" is refused although it may lead to the
    // same listener.
    if (request.header("host").toLower() != ownHost) {
        _reply(socket, 400);
        return;
    }
    if (request.method != "GET") {
        _reply(socket, 405);
        return;
    }
    const QByteArray &target = request.target;
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q < 0 ? target : target.left(q);
    // Browsers also ask for things such as "/favicon.ico". Those must not reach `_onCallback`,
    // where they would count as the first or the second request.
    if (path != "/") {
        _reply(socket, 404);
        return;
    }
    _onCallback(socket, target);
}

void BrowserSignIn::_onCallback(QTcpSocket *socket, const QByteArray &target)
{
    const QByteArray origin = googleCallbackAddress(port()).toLatin1();
    // An invalid target is refused before it is stored, so a later valid request can still be the
    // first.
    if (!QUrl::fromEncoded(origin + target, QUrl::StrictMode).isValid()) {
        _reply(socket, 400);
        return;
    }
    if (!m_first) {
        // The browser arriving from the service; its page sends the fragment back.
        m_first = target;
        _reply(socket, 200, _page(true));
        m_fragmentTimer.start(m_fragmentWait);
        return;
    }
    // The page's answer: the fragment as the query, empty when there was none.
    const qsizetype q = target.indexOf('?');
    const QByteArray fragment = q < 0 ? QByteArray() : target.mid(q + 1);
    // With "/?state=1" first and "/?token=abc" second, the address ends in "/?state=1#token=abc"
    // and the token is read from the fragment. With "/?token=abc" first and "/?" second, no "#" is
    // added and the query is read.
    const QUrl address =
        QUrl::fromEncoded(origin + *m_first + (fragment.isEmpty() ? QByteArray() : "#" + fragment), QUrl::StrictMode);
    if (!address.isValid()) {
        _reply(socket, 400);
        return;
    }
    // The answer goes out before the sign-in ends, because the destructor aborts sockets that are
    // not marked as answered.
    _reply(socket, 200, _page(false));
    _finish(address);
}

// Both pages show the same text, since the first one stays on screen when there is no fragment.
// The last page has no script, as it would otherwise send yet another request.
QByteArray BrowserSignIn::_page(bool sendFragmentBack)
{
    QByteArray page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                      "<title>Tessalor</title><style>";
    page += kPageStyle;
    page += "</style></head><body><main><h1>TESSALOR</h1>"
            "<p>You can close this tab and return to the game.</p></main>";
    if (sendFragmentBack)
        page += QByteArray("<script>") + kPageScript + "</script>";
    page += "</body></html>";
    return page;
}

void BrowserSignIn::_reply(QTcpSocket *socket, int status, const QByteArray &body)
{
    // An empty body means a plain-text answer made from the status: 404 gives "Not Found" and a
    // newline.
    const QByteArray content = body.isEmpty() ? statusLine(status).mid(4) + "\n" : body;
    QByteArray head = "HTTP/1.1 " + statusLine(status) + "\r\n";
    head += body.isEmpty() ? "Content-Type: text/plain; charset=utf-8\r\n" : "Content-Type: text/html; charset=utf-8\r\n";
    head += "Content-Length: " + QByteArray::number(content.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n";
    // Everything is forbidden except what the page needs: its own script and style, matched by
    // hash, and `connect-src 'self'` for the script's `fetch` back to this listener.
    head += "Content-Security-Policy: default-src 'none'; script-src " + cspHash(kPageScript) + "; style-src " +
            cspHash(kPageStyle) + "; connect-src 'self'; base-uri 'none'; form-action 'none'\r\n";
    if (status == 405)
        head += "Allow: GET\r\n";
    head += "Connection: close\r\n\r\n";
    // Marks the one answer of this connection: `_read` ignores later bytes, the client timer
    // leaves the socket alone and the destructor lets it finish.
    socket->setProperty("answered", true);
    socket->setProperty("request", QVariant());
    socket->write(head + content);
    // Closes only after the written bytes are sent; `disconnected` then deletes the socket.
    socket->disconnectFromHost();
}

// --- the whole Google step --------------------------------------------------------------------

QCoro::Task<std::optional<GoogleSignInResult>> signInWithGoogle(QString apiRoot, std::unique_ptr<BrowserSignIn> flow,
                                                                 QObject *owner)
{
    // A named function, not a temporary in the co_await expression: GCC 12 mishandles the
    // lifetime of temporaries there.
    BrowserSignIn::StartAddress startAddress = [apiRoot](const QString &callback) {
        return QUrl(corvalenOAuthStartUrl(callback, apiRoot), QUrl::StrictMode);
    };
    // The component is the owner's child while it runs: when the owner goes, so does the
    // listener, and the sign-in ends abandoned at once instead of waiting out its time limit.
    const QPointer<BrowserSignIn> component(flow.release());
    if (owner)
        component->setParent(owner);
    std::optional<GoogleSignInResult> result;
    try {
        const std::optional<QUrl> address = co_await component->run(std::move(startAddress));
        if (address)
            result = parseGoogleCallback(*address);
    } catch (...) {
        result.reset();
    }
    delete component.data();
    co_return result;
}

QCoro::Task<std::optional<GoogleSignInResult>> signInWithGoogle(QString apiRoot, QObject *owner)
{
    return signInWithGoogle(std::move(apiRoot), std::make_unique<BrowserSignIn>(), owner);
}

QCoro::Task<std::optional<GoogleSignInResult>> signInWithGoogle()
{
    return signInWithGoogle(Account::defaultApiRoot());
}

} // namespace tessalor
