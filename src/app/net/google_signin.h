#pragma once
// Google sign-in through the account service. The service runs the provider's pages from its
// start address and finally sends the browser to our callback address with "token" (and, when
// known, "name" and "picture") in the query string or in the fragment. The callback is served
// by BrowserSignIn: a tiny plain-HTTP listener on 127.0.0.1 that exists only while a sign-in is
// under way.
//
// Browsers never send a fragment to a server, so the page served at the callback sends it back:
// its script re-requests the callback address with the fragment as the query (an empty query when
// there is no fragment). The first callback request is the browser arriving from the service;
// the second one carries the fragment and ends the sign-in. A browser that runs no script ends
// it after a short wait with what the first request brought.

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace tessalor {

class HttpRequestReader;
struct HttpRequestHead;

// What a finished Google sign-in hands to Account::completeOAuth.
struct GoogleSignInResult {
    QString token; // never empty
    std::optional<QString> name;
    std::optional<QString> picture;

    friend bool operator==(const GoogleSignInResult &, const GoogleSignInResult &) = default;
};

inline constexpr quint16 kGoogleCallbackPort = 43823;

// "http://127.0.0.1:<port>": no path, no trailing slash. It is both the redirect target given to
// the service and the address the listener serves.
QString googleCallbackAddress(quint16 port = kGoogleCallbackPort);

// `apiRoot` + "/auth/oauth/google/start?redirect=" + the redirect as a query component.
QString corvalenOAuthStartUrl(const QString &redirect, const QString &apiRoot);
// The same, for the account service the game normally talks to.
QString corvalenOAuthStartUrl(const QString &redirect);

// Reads the address that reached the callback. A non-empty fragment is read as a query string
// and wins over the address's own query. Names and values are form-decoded ("+" is a space,
// %XX escapes, UTF-8). Absent when "token" is missing or empty, or when anything is malformed.
std::optional<GoogleSignInResult> parseGoogleCallback(const QUrl &address);

// The browser step: opens the start address in the system browser and waits for the browser to
// reach the callback address. One instance serves one sign-in.
//
// The listener is hostile-input safe: it binds 127.0.0.1 only, takes at most kMaxConnections at
// once, reads one request of at most kMaxRequestBytes per connection (framed by
// HttpRequestReader, so held to the strict grammar), drops a client that has
// not sent its request within `clientTimeout`, accepts only "GET" with a Host naming the callback
// address, and answers everything but the callback with 404 without ending the sign-in.
class BrowserSignIn : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultLimit{5 * 60 * 1000};
    static constexpr std::chrono::milliseconds kDefaultClientTimeout{10 * 1000};
    static constexpr std::chrono::milliseconds kDefaultFragmentWait{2000};
    static constexpr int kMaxRequestBytes = 8 * 1024;
    static constexpr int kMaxConnections = 8;

    // Opens an address in the system browser; false when it could not.
    using Opener = std::function<bool(const QUrl &)>;
    static Opener systemBrowser();

    // `port` 0 picks a free port (tests). `limit` is how long the player has for the browser
    // step before the sign-in counts as abandoned; `fragmentWait` how long the first callback
    // request waits for its page to send the fragment back.
    explicit BrowserSignIn(quint16 port = kGoogleCallbackPort, std::chrono::milliseconds limit = kDefaultLimit,
                           Opener opener = systemBrowser(),
                           std::chrono::milliseconds clientTimeout = kDefaultClientTimeout,
                           std::chrono::milliseconds fragmentWait = kDefaultFragmentWait,
                           QObject *parent = nullptr);
    ~BrowserSignIn() override;

    // Builds the start address for the callback address actually served.
    using StartAddress = std::function<QUrl(const QString &callbackAddress)>;

    // Starts listening, then opens the start address in the browser. Completes with the full
    // address that reached the callback (its fragment restored), or absent when the sign-in was
    // abandoned: the time limit ran out, cancel() was called, another sign-in on the same port
    // started, the listener or the browser could not be opened, or this component was destroyed
    // (the wait ends then, at once). Call once.
    QCoro::Task<std::optional<QUrl>> run(StartAddress startAddress);

    // Abandons a sign-in under way; the listener closes at once.
    void cancel();

    bool listening() const;
    QHostAddress listenAddress() const;
    quint16 port() const; // the bound port while listening, else the one asked for

signals:
    void finished(std::optional<QUrl> address);

private:
    void _accept();
    void _read(QTcpSocket *socket, HttpRequestReader &reader);
    void _handle(QTcpSocket *socket, const HttpRequestHead &request);
    void _onCallback(QTcpSocket *socket, const QByteArray &target);
    void _reply(QTcpSocket *socket, int status, const QByteArray &body = {});
    void _finish(std::optional<QUrl> address);
    static QByteArray _page(bool sendFragmentBack);

    quint16 m_port;
    std::chrono::milliseconds m_limit;
    std::chrono::milliseconds m_clientTimeout;
    std::chrono::milliseconds m_fragmentWait;
    Opener m_opener;

    QTcpServer *m_server = nullptr; // child
    QTimer m_limitTimer;
    QTimer m_fragmentTimer;
    std::optional<QByteArray> m_first; // target of the first callback request
    std::optional<QUrl> m_result;
    bool m_started = false;
    bool m_done = false;
};

// The whole browser step for the account service at `apiRoot`: a BrowserSignIn on the callback
// port, parsed. Never fails: absent when the player abandoned it, no token came back, or
// `owner` (when given) was destroyed meanwhile, which ends the step at once.
// Starting a second sign-in abandons the first (they share the port).
QCoro::Task<std::optional<GoogleSignInResult>> signInWithGoogle();
QCoro::Task<std::optional<GoogleSignInResult>> signInWithGoogle(QString apiRoot, QObject *owner = nullptr);
// The same with a prepared component (tests: another port, a scripted browser).
QCoro::Task<std::optional<GoogleSignInResult>> signInWithGoogle(QString apiRoot,
                                                                 std::unique_ptr<BrowserSignIn> flow,
                                                                 QObject *owner = nullptr);

} // namespace tessalor
