/*
 * Runs the game server's front: a ServerDoor accepts TCP connections, answers plain HTTP probes
 * itself through _answerHttp() and passes upgrades to a QWebSocketServer. Every player connection
 * becomes a ClientLink in _welcome(), with this object as handler until its "hello" has been read.
 * _onHello() settles who the person is, at once for guests or after an account check, and _admit()
 * passes them to the rooms or the match pool. Link bookkeeping hangs on QObject::destroyed, and
 * stop() waits for that count to reach zero or for the grace time to end.
 */
#include "server/game_server.h"

#include "ops/json_log.h"
#include "ops/metrics_text.h"
#include "ops/tls_files.h"
#include "sim/player_text.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tessalor {

namespace {

// Both limits count bytes of UTF-8, not characters.
constexpr std::size_t kMaxIdentityBytes = 128;
constexpr std::size_t kMaxTokenBytes = 512;

// A string parameter of "hello", or empty.
std::string stringParam(const Json &params, std::string_view key)
{
    const Json *v = params.is_object() ? findMember(params, key) : nullptr;
    if (!v || !v->is_string())
        return {};
    return v->get<std::string>();
}

} // namespace

QString sanitizePlayerName(const QString &name)
{
    QString out = cleanPlayerText(name, kMaxPlayerNameChars);
    // Happens when cleaning leaves nothing of the name. The upper bound is exclusive, so the
    // number runs from 1000 to 9999, and two players may draw the same one.
    if (out.isEmpty())
        out = QStringLiteral("Player %1").arg(QRandomGenerator::global()->bounded(1000, 10000));
    return out;
}

GameServer::GameServer(const ServerConfig &config, QObject *parent)
    : QObject(parent),
      config_(config),
      pool_(new MatchPool(config.match, &stats_, this)),
      accounts_(new AccountCheck(config.accounts, this)),
      directory_(new LocalRoomDirectory(this)),
      rooms_(new RoomHost(config.rooms, config.match, directory_, pool_, accounts_, &stats_, this))
{
    pool_->setAccounts(accounts_);
    // 32 bytes, filled as eight 32-bit words. The key is drawn anew for each process, so the
    // public ids made from it change after a restart.
    idKey_.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(idKey_.data()), idKey_.size() / 4);
}

GameServer::~GameServer() = default;

bool GameServer::listen()
{
    // One of the two paths is enough to ask for TLS, so a half-filled configuration goes to
    // loadTlsFiles() instead of quietly serving plain connections.
    const bool secure = !config_.certFile.isEmpty() || !config_.keyFile.isEmpty();
    m_door = new ServerDoor(config_.door, this);
    if (secure) {
        QSslConfiguration ssl;
        if (!loadTlsFiles(config_.certFile, config_.keyFile, ssl, error_))
            return false;
        m_door->setTls(ssl);
    }
    // TLS is the door's: the WebSocket server gets connections already decrypted.
    server_ = new QWebSocketServer(QStringLiteral("tessalor-server"), QWebSocketServer::NonSecureMode, this);
    server_->setHandshakeTimeout(config_.door.headTimeoutMs);
    // The door's signal and HTTP callback are wired up before it listens, so the first connection
    // already finds them. handleConnection() performs the WebSocket handshake on the socket and
    // leads to newConnection.
    connect(m_door, &ServerDoor::upgradeArrived, this, [this](QTcpSocket *socket) { server_->handleConnection(socket); });
    m_door->setHttpAnswer([this](QTcpSocket *socket, const HttpHead &head) { _answerHttp(socket, head); });
    connect(server_, &QWebSocketServer::newConnection, this, &GameServer::_onConnection);
    if (!m_door->listen(config_.address, config_.port)) {
        error_ = m_door->errorString();
        return false;
    }
    return true;
}

bool GameServer::reloadTls()
{
    // A server without TLS has nothing to reload, which counts as success.
    if (!m_door || !m_door->secure())
        return true;
    // Loaded into a fresh configuration and handed to the door only on success, so a bad file
    // leaves the current certificate in use.
    QSslConfiguration ssl;
    QString error;
    if (!loadTlsFiles(config_.certFile, config_.keyFile, ssl, error)) {
        error_ = error;
        JsonLog::error("tls_reload_failed", {{QStringLiteral("error"), error}});
        return false;
    }
    m_door->setTls(ssl);
    JsonLog::info("tls_reloaded", {{QStringLiteral("connections"), static_cast<qint64>(connections_)}});
    return true;
}

// Shuts down in order: no new connections, matches ended, links closed with a reason, then
// _finishStop() once the last link is destroyed or the grace time is over. Further calls do
// nothing.
void GameServer::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    if (m_door)
        m_door->close(); // nobody new
    std::int64_t ended = 0;
    // The search is recursive, so it finds matches owned by the pool or the rooms as long as they
    // stay below this object in the QObject tree. They end while the links are still open.
    for (ServerMatch *match : findChildren<ServerMatch *>())
        if (match->endNow())
            ++ended;
    JsonLog::info("stopping", {{QStringLiteral("connections"), static_cast<qint64>(connections_)},
                               {QStringLiteral("matches_ended"), static_cast<qint64>(ended)}});
    const QString reason = QString::fromLatin1(kRestartingReason);
    const std::vector<ClientLink *> links(m_links.begin(), m_links.end());
    for (ClientLink *link : links)
        link->close(1001, reason);
    if (connections_ == 0) {
        // Queued, so stopped() is not emitted from inside stop(), and a caller may still connect
        // to it right afterwards.
        QMetaObject::invokeMethod(this, &GameServer::_finishStop, Qt::QueuedConnection);
        return;
    }
    QTimer::singleShot(config_.stopGraceMs, this, [this] {
        if (m_stopped)
            return;
        JsonLog::warn("stop_grace_over", {{QStringLiteral("dropped"), static_cast<qint64>(connections_)}});
        // A copy, because each delete runs the destroyed handler from _welcome(), which erases the
        // link from m_links and would invalidate the iterator.
        const std::vector<ClientLink *> left(m_links.begin(), m_links.end());
        for (ClientLink *link : left)
            delete link;
        // Deleting the last link has already led here through its destroyed handler; m_stopped
        // turns this second call into nothing.
        _finishStop();
    });
}

// Reached from the queued call in stop(), from the last link's destruction and from the grace
// timer; m_stopped keeps stopped() to a single emission.
void GameServer::_finishStop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    JsonLog::info("stopped");
    emit stopped();
}

// Fills `reason` on success as well. The tests go from the most lasting state to the most passing
// one, so a full server that is stopping says "stopping".
bool GameServer::ready(QString &reason) const
{
    if (m_stopping) {
        reason = QStringLiteral("stopping");
        return false;
    }
    if (!m_door || !m_door->isListening()) {
        reason = QStringLiteral("not listening");
        return false;
    }
    const DoorLimits &limits = m_door->limits();
    // A cap of 0 means no cap here. The count is the door's open TCP connections, so probes and
    // unfinished handshakes take up room as well as players.
    if (limits.maxConnections > 0 && m_door->openConnections() >= limits.maxConnections) {
        reason = QStringLiteral("at capacity");
        return false;
    }
    reason = QStringLiteral("ready");
    return true;
}

QByteArray GameServer::metricsText() const
{
    MetricsText m;
    QString reason;
    m.family("tessalor_server_ready", "gauge", "1 while the server takes players.");
    m.sample("tessalor_server_ready", ready(reason) ? 1 : 0);
    m.family("tessalor_server_connections", "gauge", "Open player connections (WebSocket).");
    m.sample("tessalor_server_connections", static_cast<double>(connections_));
    m.family("tessalor_server_sockets", "gauge", "Open TCP connections to the port, probes and handshakes included.");
    m.sample("tessalor_server_sockets", m_door ? static_cast<double>(m_door->openConnections()) : 0);
    m.family("tessalor_server_connections_accepted_total", "counter", "TCP connections accepted.");
    m.sample("tessalor_server_connections_accepted_total", m_door ? static_cast<double>(m_door->acceptedTotal()) : 0);
    m.family("tessalor_server_connections_refused_total", "counter",
             "TCP connections refused: too many from one address, or the total cap reached.");
    m.sample("tessalor_server_connections_refused_total", m_door ? static_cast<double>(m_door->refusedPerAddress()) : 0,
             {{QStringLiteral("reason"), QStringLiteral("address")}});
    m.sample("tessalor_server_connections_refused_total", m_door ? static_cast<double>(m_door->refusedCapacity()) : 0,
             {{QStringLiteral("reason"), QStringLiteral("capacity")}});

    const QList<ServerMatch *> matches = findChildren<ServerMatch *>();
    // Sums matches of the same module, because each module gets one labelled sample: two matches
    // with 3 and 5 people give 8. A module without a running match has no sample at all.
    std::map<std::string, std::int64_t> players;
    for (const ServerMatch *match : matches)
        players[match->moduleId()] += match->people();
    m.family("tessalor_server_matches", "gauge", "Running matches, of the pool and of rooms.");
    m.sample("tessalor_server_matches", static_cast<double>(matches.size()));
    m.family("tessalor_server_rooms", "gauge", "Open rooms.");
    m.sample("tessalor_server_rooms", static_cast<double>(rooms_->roomCount()));
    m.family("tessalor_server_players", "gauge", "People seated in matches, per module.");
    for (const auto &[module, count] : players)
        m.sample("tessalor_server_players", static_cast<double>(count),
                 {{QStringLiteral("module"), QString::fromStdString(module)}});

    const auto sent = m_sentBytes;
    m.family("tessalor_server_sent_bytes_total", "counter", "Bytes of WebSocket messages sent to players.");
    m.sample("tessalor_server_sent_bytes_total", static_cast<double>(sent));
    m.histogram("tessalor_server_tick_seconds", "Time one match tick took.", stats_.tickSeconds);
    m.histogram("tessalor_server_snapshot_bytes", "Size of one encoded snapshot.", stats_.snapshotBytes);
    return m.text();
}

void GameServer::_answerHttp(QTcpSocket *socket, const HttpHead &head)
{
    const QByteArray path = head.path();
    if (head.method != "GET" && head.method != "HEAD") {
        writeHttpAnswer(socket, 405, "text/plain; charset=utf-8", "only GET\n");
        return;
    }
    if (path == "/healthz") {
        QString reason;
        // The same test that feeds the tessalor_server_ready metric, so the two agree. A full
        // server answers 503 with {"reason":"at capacity","status":"not ready"}, which a load
        // balancer can act on by status alone.
        const bool ok = ready(reason);
        QJsonObject body{{QStringLiteral("status"), ok ? QStringLiteral("ready") : QStringLiteral("not ready")}};
        if (!ok)
            body.insert(QStringLiteral("reason"), reason);
        writeHttpAnswer(socket, ok ? 200 : 503, "application/json",
                        QJsonDocument(body).toJson(QJsonDocument::Compact) + '\n');
        return;
    }
    if (path == "/metrics") {
        writeHttpAnswer(socket, 200, MetricsText::contentType(), metricsText());
        return;
    }
    writeHttpAnswer(socket, 404, "text/plain; charset=utf-8", "not found\n");
}

// Logs the same text the client gets, then lets the link send it and close.
void GameServer::_refuse(ClientLink *link, const char *message)
{
    JsonLog::info("player_refused", {{QStringLiteral("reason"), QLatin1String(message)}});
    link->refuse(message);
}

// Gives 0 until listen() has created the door.
quint16 GameServer::port() const
{
    return m_door ? m_door->serverPort() : 0;
}

QString GameServer::url() const
{
    const bool secure = m_door && m_door->secure();
    QString host = config_.address.toString();
    if (config_.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3").arg(secure ? QStringLiteral("wss") : QStringLiteral("ws"), host).arg(port());
}

void GameServer::_onConnection()
{
    // Drains the queue, since several connections may be waiting by the time the signal is
    // handled; nextPendingConnection() returns null once it is empty.
    while (QWebSocket *socket = server_->nextPendingConnection())
        _welcome(new ClientLink(socket, config_.limits, this));
}

// Entry for connections that do not come through the door; from here on they are treated like any
// other. The link takes ownership of `wire`.
void GameServer::accept(LinkWire *wire)
{
    _welcome(new ClientLink(wire, config_.limits, this));
}

void GameServer::_welcome(ClientLink *link)
{
    link->setHandler(this);
    ++connections_;
    m_links.insert(link);
    // Counts a link until it is destroyed, not just closed, so stop() finishes only when the
    // objects are gone. By now the ClientLink part no longer exists, so the pointer serves as a
    // key and must not be dereferenced.
    connect(link, &QObject::destroyed, this, [this, link] {
        --connections_;
        m_links.erase(link);
        if (m_stopping && connections_ == 0)
            _finishStop();
    });
    link->setSentTally(&m_sentBytes);
    // A connection that never introduces itself is not kept. The timer is the link's own, so it
    // goes with the link rather than waiting out its time after the player has left.
    auto *helloTimer = new QTimer(link);
    helloTimer->setSingleShot(true);
    connect(helloTimer, &QTimer::timeout, link, [this, link] {
        // Still being the handler means nobody has taken the link over. A running account check
        // does not stop this clock, so the timeout covers the greeting and the check together.
        if (link->handler() == this)
            link->close();
    });
    helloTimer->start(config_.helloTimeoutMs);
}

void GameServer::linkMessage(ClientLink *link, const std::string &type, const Json &envelope)
{
    if (type == "hello")
        _onHello(link, envelope);
    // Anything else before "hello" has no meaning yet and is ignored.
}

// Nothing to undo here: the destroyed handlers do the bookkeeping, and they also run when stop()
// deletes a link outright, a path on which this function is not called.
void GameServer::linkClosed(ClientLink *)
{
}

std::string GameServer::_publicId(const std::string &identity) const
{
    // Guests are known to others by a digest of their id under this process's key: stable while
    // the server runs, and it gives nobody the guest id that would take their seat.
    const QByteArray mac = QMessageAuthenticationCode::hash(QByteArray::fromStdString(identity), idKey_,
                                                            QCryptographicHash::Sha256);
    // Eight bytes of the digest give 16 hex digits after the "g-".
    return "g-" + mac.left(8).toHex().toStdString();
}

// Turns a greeting into a Person. Without a usable token the person is a guest and is admitted
// before this returns; otherwise the account service is asked and admission happens in its
// callback. Members of the wrong type are treated as absent rather than refused.
void GameServer::_onHello(ClientLink *link, const Json &envelope)
{
    if (verifying_.contains(link))
        return; // one "hello" per connection
    const Json *module = findMember(envelope, "module");
    const std::string moduleId = module && module->is_string() ? module->get<std::string>() : std::string();
    // Checked before anything else because _admit() later dereferences parseModuleId() of the same
    // string without a test.
    if (!parseModuleId(moduleId)) {
        _refuse(link, "unknown module");
        return;
    }
    const Json *paramsMember = findMember(envelope, "params");
    const Json params = paramsMember && paramsMember->is_object() ? *paramsMember : Json::object();
    const Json *tokenMember = findMember(envelope, "token");
    const std::string token = tokenMember && tokenMember->is_string() ? tokenMember->get<std::string>() : std::string();
    const std::string account = stringParam(params, "account");
    const std::string guest = stringParam(params, "guest");

    Person person;
    person.name = sanitizePlayerName(QString::fromStdString(stringParam(params, "name")));
    if (token.empty() || !accounts_->enabled()) {
        // A guest, known by the guest id; a connection without one is a player of its own. Without
        // an account service nobody can be checked, so a token counts for nothing.
        if (!guest.empty() && guest.size() <= kMaxIdentityBytes)
            person.identity = "g:" + guest;
        else
            person.identity = "c:" + std::to_string(++anonymous_);
        person.publicId = _publicId(person.identity);
        _admit(link, std::move(person), moduleId, params);
        return;
    }
    // Turned away before any request is spent on them.
    if (token.size() > kMaxTokenBytes || account.size() > kMaxIdentityBytes) {
        _refuse(link, "auth failed");
        return;
    }
    // Entered before verify() is called, because that may answer before it returns, and its
    // callback has to find the entry to erase.
    verifying_.insert(link);
    QPointer<ClientLink> guard(link);
    accounts_->verify(QByteArray::fromStdString(token),
                      [this, guard, person, account, moduleId, params](std::optional<VerifiedAccount> verified) mutable {
                          // The player may have left while the service was asked, and then the
                          // link is already deleted; the destroyed handler below has removed its
                          // entry.
                          if (!guard)
                              return;
                          verifying_.erase(guard.data());
                          // Closed, refused or taken over in the meantime: the answer no longer
                          // concerns this link.
                          if (!guard->isOpen() || guard->handler() != this)
                              return;
                          // The profile named in "account" must be the session's own.
                          if (!verified || (!account.empty() && account != verified->profileId)) {
                              _refuse(guard, "auth failed");
                              return;
                          }
                          person.verified = true;
                          person.admin = verified->admin;
                          // Shown to others as verified, so under the profile's own name, never
                          // one the greeting chose.
                          if (!verified->displayName.empty())
                              person.name = sanitizePlayerName(QString::fromStdString(verified->displayName));
                          person.accountId = verified->profileId;
                          // The profile id is preferred as identity, with the user id as a
                          // fallback under a prefix of its own. Someone who creates a profile
                          // therefore comes back under a different identity than before.
                          person.identity = verified->profileId.empty() ? "u:" + verified->userId
                                                                        : "a:" + verified->profileId;
                          // A profile id is shown as it is, while a bare user id is shown to
                          // others only as a digest.
                          person.publicId = verified->profileId.empty() ? _publicId(person.identity)
                                                                        : verified->profileId;
                          person.friends = std::move(verified->friends);
                          person.blocked = std::move(verified->blocked);
                          _admit(guard, std::move(person), moduleId, params);
                      });
    // Removes the entry even if the check is still running. Otherwise a later link allocated at
    // the same address would look as if it were being verified, and its "hello" would be ignored.
    connect(link, &QObject::destroyed, this, [this, link] { verifying_.erase(link); });
}

QStringList GameServer::people() const
{
    // Keyed by identity, so somebody connected twice is listed once, under the name of the entry
    // visited last. Two different people with the same name both appear.
    std::map<std::string, QString> byIdentity;
    for (const auto &[link, who] : present_)
        byIdentity[who.first] = who.second;
    QStringList names;
    for (const auto &[identity, name] : byIdentity)
        names << name;
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Sends an identified person where the greeting asks. The first match wins, in the order browse,
// create, lobby, live room; with none of them the person gets a seat from the pool. Being online
// is noted first, so people who merely browse count as present too.
void GameServer::_admit(ClientLink *link, Person person, const std::string &moduleId, const Json &params)
{
    rooms_->noteOnline(link, person);
    // emplace() succeeds only for a link not yet listed, so the cleanup is connected once per
    // link. The pointer passed to it is used as a key alone.
    if (present_.emplace(link, std::pair(person.identity, person.name)).second)
        connect(link, &QObject::destroyed, this, [this](QObject *gone) { present_.erase(gone); });
    const Json *browse = findMember(params, "browse");
    if (browse && browse->is_boolean() && browse->get<bool>()) {
        rooms_->browse(link, person);
        return;
    }
    const Json *create = findMember(params, "lobby_create");
    if (create && create->is_boolean() && create->get<bool>()) {
        rooms_->create(link, person, params);
        return;
    }
    if (const std::string lobby = stringParam(params, "lobby"); !lobby.empty()) {
        rooms_->enter(link, person, lobby);
        return;
    }
    if (const std::string room = stringParam(params, "open_room"); !room.empty()) {
        rooms_->joinLive(link, person, room);
        return;
    }
    const Json *boost = findMember(params, "boost_inventory");
    // Set just for the pool; the room paths above have already returned, so there the field keeps
    // its default.
    person.boostInventory = boost && boost->is_boolean() && boost->get<bool>();
    // The dereference relies on _onHello() having refused module ids that do not parse.
    if (!pool_->join(link, moduleId, *parseModuleId(moduleId), person))
        _refuse(link, "no free seat");
}

} // namespace tessalor
