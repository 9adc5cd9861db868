#include "server/game_server.h"

#include "sim/player_text.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tessalor {

namespace {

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
    idKey_.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(idKey_.data()), idKey_.size() / 4);
}

GameServer::~GameServer() = default;

bool GameServer::listen()
{
    const bool secure = !config_.certFile.isEmpty() || !config_.keyFile.isEmpty();
    server_ = new QWebSocketServer(QStringLiteral("tessalor-server"),
                                   secure ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
    if (secure) {
        QFile certFile(config_.certFile);
        QFile keyFile(config_.keyFile);
        if (config_.certFile.isEmpty() || config_.keyFile.isEmpty() || !certFile.open(QIODevice::ReadOnly)
            || !keyFile.open(QIODevice::ReadOnly)) {
            error_ = QStringLiteral("wss needs both a readable --cert and --key file");
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            error_ = QStringLiteral("the certificate or key could not be read");
            return false;
        }
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificateChain(chain);
        ssl.setPrivateKey(key);
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_->setSslConfiguration(ssl);
    }
    connect(server_, &QWebSocketServer::newConnection, this, &GameServer::_onConnection);
    if (!server_->listen(config_.address, config_.port)) {
        error_ = server_->errorString();
        return false;
    }
    return true;
}

quint16 GameServer::port() const
{
    return server_ ? server_->serverPort() : 0;
}

QString GameServer::url() const
{
    const bool secure = server_ && server_->secureMode() == QWebSocketServer::SecureMode;
    QString host = config_.address.toString();
    if (config_.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3").arg(secure ? QStringLiteral("wss") : QStringLiteral("ws"), host).arg(port());
}

void GameServer::_onConnection()
{
    while (QWebSocket *socket = server_->nextPendingConnection())
        _welcome(new ClientLink(socket, config_.limits, this));
}

void GameServer::accept(LinkWire *wire)
{
    _welcome(new ClientLink(wire, config_.limits, this));
}

void GameServer::_welcome(ClientLink *link)
{
    link->setHandler(this);
    ++connections_;
    connect(link, &QObject::destroyed, this, [this] { --connections_; });
    // A connection that never introduces itself is not kept. The timer is the link's own, so it
    // goes with the link rather than waiting out its time after the player has left.
    auto *helloTimer = new QTimer(link);
    helloTimer->setSingleShot(true);
    connect(helloTimer, &QTimer::timeout, link, [this, link] {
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

void GameServer::linkClosed(ClientLink *)
{
}

std::string GameServer::_publicId(const std::string &identity) const
{
    // Guests are known to others by a digest of their id under this process's key: stable while
    // the server runs, and it gives nobody the guest id that would take their seat.
    const QByteArray mac = QMessageAuthenticationCode::hash(QByteArray::fromStdString(identity), idKey_,
                                                            QCryptographicHash::Sha256);
    return "g-" + mac.left(8).toHex().toStdString();
}

void GameServer::_onHello(ClientLink *link, const Json &envelope)
{
    if (verifying_.contains(link))
        return; // one "hello" per connection
    const Json *module = findMember(envelope, "module");
    const std::string moduleId = module && module->is_string() ? module->get<std::string>() : std::string();
    if (!parseModuleId(moduleId)) {
        link->refuse("unknown module");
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
    if (token.size() > kMaxTokenBytes || account.size() > kMaxIdentityBytes) {
        link->refuse("auth failed");
        return;
    }
    verifying_.insert(link);
    QPointer<ClientLink> guard(link);
    accounts_->verify(QByteArray::fromStdString(token),
                      [this, guard, person, account, moduleId, params](std::optional<VerifiedAccount> verified) mutable {
                          if (!guard)
                              return;
                          verifying_.erase(guard.data());
                          if (!guard->isOpen() || guard->handler() != this)
                              return;
                          // The profile named in "account" must be the session's own.
                          if (!verified || (!account.empty() && account != verified->profileId)) {
                              guard->refuse("auth failed");
                              return;
                          }
                          person.verified = true;
                          person.admin = verified->admin;
                          person.accountId = verified->profileId;
                          person.identity = verified->profileId.empty() ? "u:" + verified->userId
                                                                        : "a:" + verified->profileId;
                          person.publicId = verified->profileId.empty() ? _publicId(person.identity)
                                                                        : verified->profileId;
                          person.friends = std::move(verified->friends);
                          person.blocked = std::move(verified->blocked);
                          _admit(guard, std::move(person), moduleId, params);
                      });
    connect(link, &QObject::destroyed, this, [this, link] { verifying_.erase(link); });
}

QStringList GameServer::people() const
{
    std::map<std::string, QString> byIdentity;
    for (const auto &[link, who] : present_)
        byIdentity[who.first] = who.second;
    QStringList names;
    for (const auto &[identity, name] : byIdentity)
        names << name;
    names.sort(Qt::CaseInsensitive);
    return names;
}

void GameServer::_admit(ClientLink *link, Person person, const std::string &moduleId, const Json &params)
{
    rooms_->noteOnline(link, person);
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
    person.boostInventory = boost && boost->is_boolean() && boost->get<bool>();
    if (!pool_->join(link, moduleId, *parseModuleId(moduleId), person))
        link->refuse("no free seat");
}

} // namespace tessalor
