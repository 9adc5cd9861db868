#include "server/game_server.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tessalor {

namespace {

constexpr qsizetype kMaxNameLength = 24;
constexpr std::size_t kMaxIdentityBytes = 128;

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
    QString out;
    out.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate
            || category == QChar::Other_NotAssigned)
            continue;
        out.append(QString::fromUcs4(&c, 1));
    }
    out = out.trimmed();
    const auto points = out.toUcs4();
    if (points.size() > kMaxNameLength)
        out = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), kMaxNameLength).trimmed();
    if (out.isEmpty())
        out = QStringLiteral("Player %1").arg(QRandomGenerator::global()->bounded(1000, 10000));
    return out;
}

GameServer::GameServer(const ServerConfig &config, QObject *parent)
    : QObject(parent), config_(config), pool_(new MatchPool(config.match, &stats_, this))
{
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
    while (QWebSocket *socket = server_->nextPendingConnection()) {
        auto *link = new ClientLink(socket, config_.limits, this);
        link->setHandler(this);
        ++connections_;
        connect(link, &QObject::destroyed, this, [this] { --connections_; });
        // A connection that never introduces itself is not kept.
        QTimer::singleShot(config_.helloTimeoutMs, link, [this, link] {
            if (link->handler() == this)
                link->close();
        });
    }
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

void GameServer::_refuse(ClientLink *link, const char *message)
{
    Json error = makeEnvelope("error");
    error["msg"] = message;
    link->send(error);
    link->setHandler(nullptr);
    link->close();
}

void GameServer::_onHello(ClientLink *link, const Json &envelope)
{
    const Json *module = findMember(envelope, "module");
    const std::string moduleId = module && module->is_string() ? module->get<std::string>() : std::string();
    const auto chosen = parseModuleId(moduleId);
    if (!chosen) {
        _refuse(link, "unknown module");
        return;
    }
    const Json *paramsMember = findMember(envelope, "params");
    const Json params = paramsMember && paramsMember->is_object() ? *paramsMember : Json::object();

    // The account or guest id says who this is (tokens are not checked yet); a connection with
    // neither is a player of its own.
    JoinRequest request;
    const std::string account = stringParam(params, "account");
    const std::string guest = stringParam(params, "guest");
    if (!account.empty() && account.size() <= kMaxIdentityBytes)
        request.identity = "a:" + account;
    else if (!guest.empty() && guest.size() <= kMaxIdentityBytes)
        request.identity = "g:" + guest;
    else
        request.identity = "c:" + std::to_string(++anonymous_);
    // "ac" tells other players whose profile this is; until sessions are checked an account id is
    // only a claim, so it is not shown to anybody.
    request.accountId.clear();
    request.name = sanitizePlayerName(QString::fromStdString(stringParam(params, "name")));
    const Json *boost = findMember(params, "boost_inventory");
    const bool boostInventory = boost && boost->is_boolean() && boost->get<bool>();

    if (!pool_->join(link, moduleId, *chosen, boostInventory, request))
        _refuse(link, "no free seat");
}

} // namespace tessalor
