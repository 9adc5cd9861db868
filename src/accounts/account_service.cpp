// The account service's routing, sessions and sign-in.

#include "accounts/account_service.h"
#include "accounts/service_replies.h"
#include "ops/json_log.h"
#include "sim/address_policy.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <QPointer>
#include <QUrl>

namespace tessalor::accounts {

namespace {

// Counted in UTF-8 bytes, the form that is hashed, so a password of accented letters reaches it
// sooner than one of plain letters.
constexpr int kMaxPasswordBytes = 1024;
constexpr int kMaxEmailLength = 254;

// Checks only the shape: one @ with something on both sides, no blanks or control characters, 3 to
// 254 units. "a@b" passes, "@bc" and "a@b@c" do not.
bool plausibleEmail(const QString &email)
{
    if (email.size() < 3 || email.size() > kMaxEmailLength)
        return false;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == email.size() - 1 || email.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return false;
    for (const QChar c : email)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// The account of a sign-in answer and of "/auth/me".
Json userJson(const User &user)
{
    // Members are copied by name, so the password hash in User stays out of answers, and a new
    // member is not sent until it is added here.
    Json out = Json::object();
    out["id"] = user.id.toStdString();
    out["email"] = user.email.toStdString();
    out["role"] = user.role.toStdString();
    out["created"] = user.created.toStdString();
    return out;
}

// A browser sign-in may only come back to a page on this computer.
bool loopbackRedirect(const QString &redirect)
{
    // The port must be written out: QUrl::port() gives -1 when there is none, so a localhost
    // address without a port is refused before its host is looked at.
    const QUrl url(redirect, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.port() <= 0)
        return false;
    return isLoopbackHost(url.host());
}

} // namespace

// Members are initialised in the order of their declaration, so m_options has to be declared ahead
// of the server and the limiters that read it here.
AccountService::AccountService(AccountServiceOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_http([this](const HttpRequest &r, HttpServer::Reply reply) { _serve(r, std::move(reply)); },
             m_options.http),
      m_pairFailures(m_options.maxFailuresPerAccount, m_options.failureWindow),
      m_accountFailures(m_options.maxFailuresPerAccountEverywhere, m_options.failureWindow),
      m_addressFailures(m_options.maxFailuresPerAddress, m_options.failureWindow),
      m_signUps(m_options.maxSignUpsPerAddress, m_options.signUpWindow)
{
    m_http.setParent(nullptr);
    if (m_options.hashThreads > 0)
        m_pool.setMaxThreadCount(m_options.hashThreads);
    m_clock.start();
}

AccountService::~AccountService()
{
    m_http.close();
    // Hashes under way finish before the service they report back to goes away.
    m_pool.clear();
    // clear() has dropped the tasks that had not begun, so this waits only for those running. What
    // they queue to this object is discarded by Qt once it is destroyed.
    m_pool.waitForDone();
}

// Listening comes last, so no request can arrive before the store is open and the dummy hash
// exists.
bool AccountService::start(const QHostAddress &address, quint16 port, QString *error)
{
    if (!initialiseCrypto()) {
        if (error)
            *error = QStringLiteral("The cryptography library could not be initialised.");
        return false;
    }
    m_store = AccountStore::open(m_options.store, error);
    if (!m_store)
        return false;
    // The hash of a random token that is kept nowhere, made at the cost of a real one, so that
    // _login spends the same work on an unknown e-mail.
    m_dummyHash = hashPassword(newToken().toUtf8(), m_options.hashCost);
    if (!m_http.listen(address, port)) {
        if (error)
            *error = QStringLiteral("Cannot listen on %1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(m_http.errorString());
        return false;
    }
    return true;
}

bool AccountService::useTls(const QString &certificateFile, const QString &keyFile, QString *error)
{
    return m_http.useTls(certificateFile, keyFile, error);
}

quint16 AccountService::port() const { return m_http.serverPort(); }

bool AccountService::reloadTls(const QString &certificateFile, const QString &keyFile, QString *error)
{
    if (!m_http.useTls(certificateFile, keyFile, error)) {
        JsonLog::error("tls_reload_failed", {{QStringLiteral("error"), error ? *error : QString()}});
        return false;
    }
    JsonLog::info("tls_reloaded", {{QStringLiteral("connections"), m_http.openConnections()}});
    return true;
}

// Returns at once; the end comes later from a timer, when _finishStop emits stopped(). Once
// m_stopping is set, _serve refuses new API requests, while those in flight may finish within
// graceMs.
void AccountService::stop(int graceMs)
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_http.close(); // nobody new
    JsonLog::info("stopping", {{QStringLiteral("in_flight"), m_inFlight},
                               {QStringLiteral("connections"), m_http.openConnections()}});
    // Answers already worked out may still be on their way out: the database closes once every
    // request is answered and the answers are handed to the network.
    // Requests already in a connection's buffer are still read (and answered 503) for a moment:
    // the service closes once it has been quiet for kSettleMs.
    constexpr qint64 kSettleMs = 250;
    auto *poll = new QTimer(this);
    poll->setInterval(20);
    QElapsedTimer waited;
    waited.start();
    // Shared because the lambda is not mutable and yet has to carry the start of the quiet time
    // from one tick to the next; -1 means not quiet.
    auto quietSince = std::make_shared<qint64>(-1);
    connect(poll, &QTimer::timeout, this, [this, poll, waited, graceMs, quietSince] {
        // If the service falls quiet at 100 ms, a tick at 340 is too early and one at 360 is done.
        // A request in flight at 200 sets the mark back to -1, and the quiet time starts over.
        const bool quiet = m_inFlight == 0 && _answersSent();
        if (!quiet)
            *quietSince = -1;
        else if (*quietSince < 0)
            *quietSince = waited.elapsed();
        const bool done = quiet && waited.elapsed() - *quietSince >= kSettleMs;
        if (!done && waited.elapsed() < graceMs)
            return;
        poll->stop();
        poll->deleteLater();
        if (!done)
            JsonLog::warn("stop_grace_over", {{QStringLiteral("in_flight"), m_inFlight}});
        _finishStop();
    });
    poll->start();
}

bool AccountService::_answersSent() const
{
    // Only sockets below m_http in the object tree are found, so connections must stay its
    // descendants for their unsent answers to hold up the stop.
    for (const QTcpSocket *socket : m_http.findChildren<QTcpSocket *>()) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            continue;
        if (socket->bytesToWrite() > 0)
            return false;
        // TLS has a second buffer: bytesToWrite() covers what is not yet encrypted,
        // encryptedBytesToWrite() what is encrypted but not yet handed to the network.
        if (const auto *ssl = qobject_cast<const QSslSocket *>(socket); ssl && ssl->encryptedBytesToWrite() > 0)
            return false;
    }
    return true;
}

void AccountService::_finishStop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // Hashes under way finish first; then the database is closed, its log written out.
    m_pool.waitForDone();
    // Completions of finished hashes are queued to this thread and cannot run while it waits
    // above. If some are outstanding they still need m_store, so it stays open then.
    if (m_inFlight == 0)
        m_store.reset();
    JsonLog::info("stopped");
    emit stopped();
}

// Probes are answered on the spot; other requests go to _handle with a wrapped reply, so that
// count, metrics and log are settled when the answer comes. For sign-in and registration that can
// be after a hash on the pool.
void AccountService::_serve(const HttpRequest &request, HttpServer::Reply reply)
{
    const QList<QString> root = {QStringLiteral("api"), QStringLiteral("db"), QStringLiteral("tessalor")};
    const bool api = request.segments.mid(0, 3) == root;
    if (!api && request.segments.size() == 1 && (request.method == "GET" || request.method == "HEAD")) {
        // Probes and scrapes, outside the API: nothing in them names a player.
        if (request.segments[0] == QLatin1String("healthz")) {
            const bool ready = !m_stopping && m_store;
            HttpResponse r;
            r.status = ready ? 200 : 503;
            r.body = ready ? QByteArray(R"({"status":"ready"})")
                           : QByteArray(R"({"status":"not ready","reason":"stopping"})");
            reply(r);
            return;
        }
        if (request.segments[0] == QLatin1String("metrics")) {
            HttpResponse r;
            r.contentType = MetricsText::contentType();
            r.body = m_metrics.text(m_http.openConnections(), m_http.refusedConnections(), m_inFlight, !m_stopping);
            reply(r);
            return;
        }
    }
    // Paths outside the API share one label, so made-up paths do not each add a metric of their
    // own.
    const QString route = api ? routeOf(request.segments.mid(3)) : QStringLiteral("other");
    if (m_stopping || !m_store) {
        m_metrics.request(route, 503, 0);
        reply(replies::error(503, QStringLiteral("The service is restarting. Please try again in a moment.")));
        return;
    }
    // Undone only in the wrapped reply, so each path through _handle has to reply exactly once: a
    // reply left out would keep the count above zero, and stop() would wait out its whole grace.
    ++m_inFlight;
    QElapsedTimer clock;
    clock.start();
    // Guards against a reply that runs after the service is gone: the bookkeeping is then skipped
    // and the answer still passed on.
    const QPointer<AccountService> self(this);
    const QString client = request.client.toString();
    _handle(request, [self, reply = std::move(reply), route, clock, client](HttpResponse response) {
        if (self) {
            --self->m_inFlight;
            self->m_metrics.request(route, response.status, static_cast<double>(clock.nsecsElapsed()) / 1e9);
            if (route == QLatin1String("/auth/login") && response.status == 401)
                self->m_metrics.signInFailure();
            if (response.status >= 500) {
                self->m_metrics.databaseError();
                JsonLog::error("request_failed", {{QStringLiteral("route"), route}, {QStringLiteral("status"), response.status}});
            } else if (response.status >= 400 && response.status != 404) {
                // Refusals, with the route and the client's address; never a body, an e-mail or a token.
                JsonLog::info("request_refused", {{QStringLiteral("route"), route},
                                                  {QStringLiteral("status"), response.status},
                                                  {QStringLiteral("address"), client}});
            } else if (JsonLog::enabled(LogLevel::debug)) {
                JsonLog::debug("request", {{QStringLiteral("route"), route}, {QStringLiteral("status"), response.status}});
            }
        }
        reply(std::move(response));
    });
}

// The form under which accounts are stored and found: " A@B " and "a@b" give the same key.
// _register, _login and setAdministrator must share it, or a lookup would miss the account.
QString AccountService::emailKey(const QString &email) { return email.trimmed().toLower(); }

// Opens a store of its own and uses no member of a running service. The account must exist
// already, and taking the right away sets the role back to "user".
bool AccountService::setAdministrator(const StoreConfig &config, const QString &email, bool admin,
                                      QString *error)
{
    std::unique_ptr<AccountStore> store = AccountStore::open(config, error);
    if (!store)
        return false;
    switch (store->setRole(emailKey(email), admin ? QStringLiteral("admin") : QStringLiteral("user"))) {
    case WriteResult::ok:
        return true;
    case WriteResult::missing:
        if (error)
            *error = QStringLiteral("No account has the e-mail %1.").arg(email.trimmed());
        return false;
    default:
        if (error)
            *error = QStringLiteral("The role could not be written.");
        return false;
    }
}

// `work` runs on a pool thread and must not touch the service, so callers capture copies. `done`
// runs later on the service's own thread and may use the store and the limiters.
void AccountService::_offThread(std::function<QByteArray()> work,
                                std::function<void(QByteArray)> done)
{
    QPointer<AccountService> self(this);
    m_pool.start([self, work = std::move(work), done = std::move(done)]() mutable {
        QByteArray result = work();
        // The service waits for the pool before it goes away, so `self` is still this object's
        // address here; the queued call runs only while the object lives.
        QMetaObject::invokeMethod(
            self.data(),
            [self, done = std::move(done), result = std::move(result)] {
                if (self)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

QString AccountService::_clientAddress(const HttpRequest &request) { return request.client.toString(); }

// Without a header the kind keeps its default, and _handle lets the request go on. A header that
// leads to neither the service key nor an existing account gives `invalid`, so a stale token is
// refused rather than treated as no sign-in.
AccountService::Caller AccountService::_caller(const HttpRequest &request)
{
    Caller caller;
    const QByteArray header = request.headers.value("authorization");
    if (header.isEmpty())
        return caller;
    if (!header.startsWith("Bearer ")) {
        caller.kind = Caller::invalid;
        return caller;
    }
    const QByteArray token = header.mid(7).trimmed();
    // Without a configured key no token can pass for the game server's. The length limit and the
    // store lookup below concern only player tokens.
    if (!m_options.serviceKey.isEmpty() && sameSecret(token, m_options.serviceKey)) {
        caller.kind = Caller::service;
        return caller;
    }
    caller.kind = Caller::invalid;
    if (token.isEmpty() || token.size() > 256)
        return caller;
    // Only the digest is looked up, as _signedIn stored only that; _logout uses the copy kept here
    // to remove the same session.
    caller.tokenDigest = tokenDigest(QString::fromLatin1(token));
    const std::optional<QString> userId = m_store->userForToken(caller.tokenDigest, m_options.sessionIdle);
    if (!userId)
        return caller;
    caller.account = m_store->userById(*userId);
    if (caller.account)
        caller.kind = Caller::user;
    return caller;
}

// The order of the routes counts: sign-in comes before the caller is identified, the rest after
// it. Registration and login may reply later through _offThread, the others before this returns.
void AccountService::_handle(const HttpRequest &request, HttpServer::Reply reply)
{
    const QList<QString> root = {QStringLiteral("api"), QStringLiteral("db"), QStringLiteral("tessalor")};
    if (request.segments.mid(0, 3) != root) {
        reply(replies::notFound());
        return;
    }
    const QList<QString> rest = request.segments.mid(3);
    const QString first = rest.value(0);
    const QString second = rest.value(1);
    const QByteArray &method = request.method;

    if (first == QLatin1String("auth") && second == QLatin1String("oauth")) {
        reply(_oauth(request, rest.mid(2)));
        return;
    }
    if (first == QLatin1String("auth") && rest.size() == 2) {
        // Ahead of _caller, so that a client still sending the token of an ended session can sign
        // in and is not turned away with 401.
        if (second == QLatin1String("register") && method == "POST")
            return _register(request, std::move(reply));
        if (second == QLatin1String("login") && method == "POST")
            return _login(request, std::move(reply));
    }

    const Caller caller = _caller(request);
    // Holds for lists open to everyone too: a bad token is refused even where none is needed.
    if (caller.kind == Caller::invalid) {
        reply(replies::error(401, QStringLiteral("Your session has ended. Please sign in again.")));
        return;
    }
    if (first == QLatin1String("auth") && rest.size() == 2) {
        if (second == QLatin1String("me") && method == "GET")
            return reply(_me(caller));
        if (second == QLatin1String("me") && method == "DELETE")
            return reply(_deleteMe(caller));
        if (second == QLatin1String("logout") && method == "POST")
            return reply(_logout(caller));
        if (second == QLatin1String("me"))
            return reply(replies::notAllowed("GET, HEAD, DELETE"));
        if (second == QLatin1String("logout") || second == QLatin1String("register") ||
            second == QLatin1String("login"))
            return reply(replies::notAllowed("POST"));
    }
    if (first == QLatin1String("league") && second == QLatin1String("results") && rest.size() == 2) {
        if (method != "POST")
            return reply(replies::notAllowed("POST"));
        return reply(_leagueResult(request, caller));
    }
    if (first == QLatin1String("collections")) {
        reply(_records(request, caller, rest.mid(1)));
        return;
    }
    reply(replies::notFound());
}

// Checks run from cheap to costly: body, e-mail and password, then the sign-up limit, then the
// hash. A mistyped form therefore uses up none of the address's sign-ups.
void AccountService::_register(const HttpRequest &request, HttpServer::Reply reply)
{
    const std::optional<Json> body = replies::objectBody(request.body);
    if (!body) {
        reply(replies::error(400, QStringLiteral("Please check the details and try again.")));
        return;
    }
    const QString email = replies::text(*body, "email").trimmed();
    const QString password = replies::text(*body, "password");
    if (!plausibleEmail(email)) {
        reply(replies::error(400, QStringLiteral("Please enter a valid email address.")));
        return;
    }
    if (password.size() < m_options.minPasswordLength) {
        reply(replies::error(400, QStringLiteral("Please choose a password of at least %1 characters.")
                                      .arg(m_options.minPasswordLength)));
        return;
    }
    if (password.toUtf8().size() > kMaxPasswordBytes) {
        reply(replies::error(400, QStringLiteral("Please choose a shorter password.")));
        return;
    }
    const QString key = emailKey(email);
    // Taken before the hash, so requests sent side by side are counted at once. Nothing below
    // gives the place back, so trying a taken e-mail uses one up as well.
    if (!m_signUps.reserve(_clientAddress(request), _now())) {
        reply(replies::error(429, QStringLiteral("Too many new accounts from here — please try again later.")));
        return;
    }
    // A taken e-mail costs the same hash as a new one (the database then refuses it), so the
    // answer's timing does not tell which e-mails have accounts.
    const HashCost cost = m_options.hashCost;
    _offThread([password = password.toUtf8(), cost] { return hashPassword(password, cost); },
               [this, email, key, reply = std::move(reply)](QByteArray hash) {
                   if (hash.isEmpty()) {
                       reply(replies::serverFault());
                       return;
                   }
                   // The account keeps the e-mail as typed, and that is what userJson sends; `key`
                   // goes along separately for lookup.
                   User user{newId(), email, QStringLiteral("user"), hash, AccountStore::now()};
                   switch (m_store->insertUser(user, key)) {
                   case WriteResult::ok:
                       reply(_signedIn(user));
                       return;
                   case WriteResult::duplicate:
                       reply(replies::error(409, QStringLiteral("That email is already registered.")));
                       return;
                   default:
                       reply(replies::serverFault());
                   }
               });
}

// Tests the limits, counts the attempt, looks up the account and verifies one hash on the pool. A
// wrong password and an unknown e-mail get the same answer.
void AccountService::_login(const HttpRequest &request, HttpServer::Reply reply)
{
    const std::optional<Json> body = replies::objectBody(request.body);
    if (!body) {
        reply(replies::error(400, QStringLiteral("Please check the details and try again.")));
        return;
    }
    const QString key = emailKey(replies::text(*body, "email"));
    const QByteArray password = replies::text(*body, "password").toUtf8();
    if (key.isEmpty() || password.isEmpty() || key.size() > kMaxEmailLength ||
        password.size() > kMaxPasswordBytes) {
        reply(replies::error(400, QStringLiteral("Please enter your email and password.")));
        return;
    }
    const QString address = _clientAddress(request);
    // The pair limits one address on one account, the account alone catches guesses spread over
    // many addresses, and the address alone catches one client trying many accounts.
    const QString pairKey = key + QLatin1Char('|') + address;
    const QString accountKey = key;
    const QString addressKey = address;
    // Every attempt counts from its start, under all three limits; a good one is given back.
    const qint64 now = _now();
    // A blocked attempt returns before fail(), so it is not counted again.
    if (m_pairFailures.blocked(pairKey, now) || m_accountFailures.blocked(accountKey, now) ||
        m_addressFailures.blocked(addressKey, now)) {
        reply(replies::error(429, QStringLiteral("Too many attempts — please wait and try again.")));
        return;
    }
    // Counted before the hash, because attempts sent side by side would otherwise all pass the
    // test above while the first is still being verified.
    m_pairFailures.fail(pairKey, now);
    m_accountFailures.fail(accountKey, now);
    m_addressFailures.fail(addressKey, now);
    const std::optional<User> user = m_store->userByEmail(key);
    // An unknown e-mail costs one hash too, so the answer's timing does not tell which exist.
    const QByteArray stored = user ? user->passwordHash : m_dummyHash;
    _offThread(
        [password, stored] {
            // _offThread carries only bytes, so a non-empty result means that the password
            // matched.
            return verifyPassword(password, stored) ? QByteArray("1") : QByteArray();
        },
        [this, user, pairKey, accountKey, addressKey, reply = std::move(reply)](QByteArray ok) {
            if (!user || ok.isEmpty()) {
                reply(replies::error(401, QStringLiteral("Incorrect email or password.")));
                return;
            }
            // The pair starts afresh, but the wider two give back only this attempt; clearing them
            // would let one good sign-in wipe out failures on other accounts or from other
            // addresses.
            m_pairFailures.clear(pairKey);
            m_accountFailures.release(accountKey);
            m_addressFailures.release(addressKey);
            reply(_signedIn(*user));
        });
}

// The token leaves only in this answer, and the store gets its digest. If the digest cannot be
// stored no token is sent, since later requests with it would not be recognised.
HttpResponse AccountService::_signedIn(const User &user)
{
    const QString token = newToken();
    if (m_store->insertToken(tokenDigest(token), user.id) != WriteResult::ok)
        return replies::serverFault();
    Json out = Json::object();
    out["token"] = token.toStdString();
    out["record"] = userJson(user);
    return replies::json(200, out);
}

HttpResponse AccountService::_me(const Caller &caller)
{
    if (caller.kind != Caller::user)
        return replies::signInFirst();
    // _caller sets the kind `user` only together with an account, so the dereference holds.
    return replies::json(200, userJson(*caller.account));
}

HttpResponse AccountService::_deleteMe(const Caller &caller)
{
    if (caller.kind != Caller::user)
        return replies::signInFirst();
    // Only a failed write is an error: an account that another request has removed in the meantime
    // still ends in success.
    if (m_store->deleteUser(caller.account->id) == WriteResult::failed)
        return replies::serverFault();
    return replies::noContent();
}

HttpResponse AccountService::_logout(const Caller &caller)
{
    if (caller.kind != Caller::user)
        return replies::signInFirst();
    // Ends the session of this token alone, as the digest names one session and not the account.
    if (m_store->deleteToken(caller.tokenDigest) == WriteResult::failed)
        return replies::serverFault();
    return replies::noContent();
}

// Runs before any session is looked at, so an authorization header plays no part here. Path,
// provider and return address are checked in that order, and a request that passes them all gets a
// page instead of JSON, because a browser shows it.
HttpResponse AccountService::_oauth(const HttpRequest &request, const QList<QString> &rest)
{
    if (request.method != "GET" || rest.size() != 2 ||
        (rest[1] != QLatin1String("start") && rest[1] != QLatin1String("callback")))
        return replies::notFound();
    if (rest[0] != QLatin1String("google"))
        return replies::error(404, QStringLiteral("This sign-in provider is not known."));
    if (rest[1] == QLatin1String("start") && !loopbackRedirect(request.queryValue(QStringLiteral("redirect"))))
        return replies::error(400, QStringLiteral("The sign-in must return to the game on this computer."));
    // No provider is set up on this service: the browser shows why, and the player can close it
    // and sign in with e-mail and password instead.
    HttpResponse r;
    r.status = 501;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tessalor</title></head>"
             "<body><p>Google sign-in is not available on this server. Close this page and sign "
             "in with your email and password.</p></body></html>";
    return r;
}

} // namespace tessalor::accounts
