#pragma once
// The game's account service: sign-up and sign-in, sessions, and the records the game keeps for
// a player (profiles, league statistics, moderation reports), over HTTP under
// "/api/db/tessalor".
//
//   POST   /auth/register, /auth/login     {"email", "password"} → {"token", "record"}
//   GET    /auth/me                        → the user {"id", "email", "role", "created"}
//   DELETE /auth/me                        removes the user, its profile and statistics, its tokens
//   POST   /auth/logout                    revokes the token used
//   GET    /auth/oauth/<provider>/start    browser sign-in (answers that no provider is set up)
//   GET    /collections/<name>/records     ?filter= &sort= &perPage= &page= &expand= → {"items"}
//   POST   /collections/<name>/records     create (the caller becomes "_owner")
//   GET    /collections/<name>/records/<id>
//   PATCH  /collections/<name>/records/<id>
//   POST   /league/results                 a league match's result for one player, from the game
//                                          server with its service credential; applied once per
//                                          (match, player) → {"applied": bool}
//
// Errors are {"error": sentence} with 400 (bad input), 401 (not signed in), 403 (not allowed),
// 404, 409 (e-mail taken), 413 (body too large) or 429 (too many sign-in attempts).
//
// Everything runs on the thread that created the service, except password hashing, which runs
// on a pool of its own so that one slow hash never holds up other players' requests.

#include "accounts/account_store.h"
#include "accounts/attempt_limiter.h"
#include "accounts/http_server.h"
#include "accounts/passwords.h"
#include "accounts/service_metrics.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <optional>

namespace tessalor::accounts {

struct AccountServiceOptions {
    StoreConfig store;
    HashCost hashCost;
    HttpLimits http;
    // The credential the game server files reports with ("authorization: Bearer <key>"). Empty:
    // nobody can file reports. Comes from a setting, never from the code.
    QByteArray serviceKey;
    int minPasswordLength = 8;
    // Sign-in attempts within `failureWindow`: per account from one address (so a stranger
    // cannot lock the owner out), per account from everywhere (a slower limit against guesses
    // spread over many addresses), and per address over every account.
    int maxFailuresPerAccount = 10;
    int maxFailuresPerAccountEverywhere = 100;
    int maxFailuresPerAddress = 50;
    std::chrono::milliseconds failureWindow{std::chrono::minutes(15)};
    // Accounts made from one address within `signUpWindow`.
    int maxSignUpsPerAddress = 10;
    std::chrono::milliseconds signUpWindow{std::chrono::hours(1)};
    // A session token not used for this long is signed out.
    std::chrono::milliseconds sessionIdle{std::chrono::days(30)};
    int defaultPerPage = 30;
    int maxPerPage = 200;
    int hashThreads = 0; // 0: one per processor core
};

class AccountService : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kApiRoot = "/api/db/tessalor";

    explicit AccountService(AccountServiceOptions options, QObject *parent = nullptr);
    ~AccountService() override;

    // Opens the database and starts listening (port 0: any free port). False with a sentence in
    // `error` on failure.
    bool start(const QHostAddress &address, quint16 port, QString *error);
    // Serves HTTPS from now on; call before `start`.
    bool useTls(const QString &certificateFile, const QString &keyFile, QString *error);
    quint16 port() const;
    bool tls() const { return m_http.tls(); }

    // Reads the certificate and key again (SIGHUP): new connections get them, open ones keep
    // theirs. False, keeping the old ones, when they cannot be read.
    bool reloadTls(const QString &certificateFile, const QString &keyFile, QString *error);
    // Graceful stop (SIGTERM): stops accepting, answers every request already under way (later
    // ones on open connections get 503), lets the answers go out, closes the database and emits
    // stopped() — after at most `graceMs` in any case.
    void stop(int graceMs = 10'000);
    bool stopping() const { return m_stopping; }
    // Requests handed to the service and not yet answered.
    int requestsInFlight() const { return m_inFlight; }

    // Operator command: makes the user with this e-mail an administrator (or back to a player).
    static bool setAdministrator(const StoreConfig &store, const QString &email, bool admin,
                                 QString *error);

    // The e-mail as compared: trimmed, lower case.
    static QString emailKey(const QString &email);

signals:
    void stopped();

private:
    struct Caller {
        enum Kind { anonymous, user, service, invalid } kind = anonymous;
        std::optional<User> account;
        QString tokenDigest;
        bool admin() const { return account && account->role == QLatin1String("admin"); }
        QString userId() const { return account ? account->id : QString(); }
    };

    // Every request: health and metrics outside the API root, counting, logging, the stop.
    void _serve(const HttpRequest &request, HttpServer::Reply reply);
    void _handle(const HttpRequest &request, HttpServer::Reply reply);
    // The address a request counts against in the limits: the client as the service sees it
    // (the peer, or the address a trusted proxy forwarded).
    static QString _clientAddress(const HttpRequest &request);
    void _finishStop();
    bool _answersSent() const;
    Caller _caller(const HttpRequest &request);

    // auth
    void _register(const HttpRequest &request, HttpServer::Reply reply);
    void _login(const HttpRequest &request, HttpServer::Reply reply);
    HttpResponse _me(const Caller &caller);
    HttpResponse _deleteMe(const Caller &caller);
    HttpResponse _logout(const Caller &caller);
    HttpResponse _oauth(const HttpRequest &request, const QList<QString> &rest);
    HttpResponse _signedIn(const User &user);

    // records
    HttpResponse _records(const HttpRequest &request, const Caller &caller,
                          const QList<QString> &rest);
    HttpResponse _list(const HttpRequest &request, const Caller &caller, const Collection &c);
    HttpResponse _get(const Caller &caller, const Collection &c, const QString &id,
                      const QString &expand = {});
    HttpResponse _create(const HttpRequest &request, const Caller &caller, const Collection &c);
    HttpResponse _patch(const HttpRequest &request, const Caller &caller, const Collection &c,
                        const QString &id);
    HttpResponse _leagueResult(const HttpRequest &request, const Caller &caller);
    // What `caller` may see of a record (a profile's private lists only by its owner).
    Json _present(const Collection &c, Json record, const Caller &caller) const;
    std::optional<HttpResponse> _expand(const Collection &c, Json &records, const QString &expand,
                                        const Caller &caller);

    // Runs `work` on the hashing pool and `done` back on this thread (unless the service is gone).
    void _offThread(std::function<QByteArray()> work, std::function<void(QByteArray)> done);
    qint64 _now() const { return m_clock.elapsed(); }

    AccountServiceOptions m_options;
    std::unique_ptr<AccountStore> m_store;
    HttpServer m_http;
    QThreadPool m_pool;
    AttemptLimiter m_pairFailures;    // account and address
    AttemptLimiter m_accountFailures; // account, from everywhere
    AttemptLimiter m_addressFailures;
    AttemptLimiter m_signUps;         // per address
    QElapsedTimer m_clock;
    QByteArray m_dummyHash; // verified against for unknown e-mails, so they take as long
    ServiceMetrics m_metrics;
    int m_inFlight = 0;
    bool m_stopping = false;
    bool m_stopped = false;
};

} // namespace tessalor::accounts
