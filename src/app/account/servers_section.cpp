/*
 * Reads two server addresses from the preferences store, lets the player edit them in two fields
 * and writes changes back. The stored values, read before the fields are built, serve both as the
 * fields' starting text and as the baseline that dirty() compares against. save() moves that
 * baseline forward one address at a time. The two free functions tidy and vet an account address,
 * and the account field receives them as callbacks.
 */
#include "app/account/servers_section.h"

#include "app/hud/screen_parts.h"
#include "app/net/io_transport.h"
#include "app/storage/app_config.h"
#include "app/storage/preferences.h"
#include "core/protocol.h"

#include <QHostAddress>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace tessalor {

namespace {

const QString kGameKey = QStringLiteral("game_server_host");
const QString kAccountKey = QStringLiteral("account_host");

QString stored(const QString &key) { return Preferences().getText(key).value_or(QString()).trimmed(); }

bool writeOrRemove(Preferences &prefs, const QString &key, const QString &value)
{
    return value.isEmpty() ? prefs.remove(key) : prefs.setString(key, value);
}

} // namespace

QString accountServiceUrl(const QString &address)
{
    QString url = address.trimmed();
    if (!url.contains(QLatin1String("://")))
        url.prepend(QLatin1String("https://"));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString refusedAccountService(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    const QString host = u.host().toLower();
    if (scheme == QLatin1String("http") && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback()))
        return {};
    return QStringLiteral("The account service is reached over https:// (plain http:// only on this computer).");
}

ServersSection::ServersSection(QWidget *parent, std::chrono::milliseconds checkSettle, std::chrono::milliseconds checkLimit)
    : QFrame(parent)
    , m_initialGameServer(stored(kGameKey))
    , m_initialAccountService(stored(kAccountKey))
{
    setObjectName(QStringLiteral("serversSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *box = sectionBox(QStringLiteral("Servers"), this);
    column->addWidget(box);

    ServerAddressField::Options game;
    game.title = QStringLiteral("Game server");
    game.defaultHost = QString::fromLatin1(config::kDefaultGameServerHost);
    game.toUrl = [](const QString &address) { return resolveServerUrl(address); };
    game.settle = checkSettle;
    game.limit = checkLimit;
    m_gameServer = new ServerAddressField(game, m_initialGameServer, box);
    m_gameServer->setObjectName(QStringLiteral("gameServerAddress"));
    box->layout()->addWidget(m_gameServer);

    ServerAddressField::Options account;
    account.title = QStringLiteral("Account service");
    account.defaultHost = QString::fromLatin1(config::kDefaultAccountHost);
    account.toUrl = accountServiceUrl;
    account.refuse = refusedAccountService;
    account.settle = checkSettle;
    account.limit = checkLimit;
    m_accountService = new ServerAddressField(account, m_initialAccountService, box);
    m_accountService->setObjectName(QStringLiteral("accountServiceAddress"));
    box->layout()->addWidget(m_accountService);
    box->layout()->addWidget(plainLabel(
        QStringLiteral("A host name or address, with a port if it needs one (play.example.org:9443). "
                       "A new account service is used from the next start of Tessalor."),
        QStringLiteral("color: #9AA0AA; font-size: 13px;"), box));

    connect(m_gameServer, &ServerAddressField::edited, this, &ServersSection::changed);
    connect(m_accountService, &ServerAddressField::edited, this, &ServersSection::changed);
}

bool ServersSection::dirty() const
{
    // The comparison is by value, so typing the old address back makes the section unchanged
    // again.
    return m_gameServer->value() != m_initialGameServer || m_accountService->value() != m_initialAccountService;
}

bool ServersSection::save()
{
    Preferences prefs;
    // Each baseline moves only after its own write has succeeded. If the game server is stored and
    // the account write then fails, the game server no longer counts as changed, and a second
    // save() writes the account address alone.
    if (m_gameServer->value() != m_initialGameServer && !writeOrRemove(prefs, kGameKey, m_gameServer->value()))
        return false;
    m_initialGameServer = m_gameServer->value();
    if (m_accountService->value() != m_initialAccountService &&
        !writeOrRemove(prefs, kAccountKey, m_accountService->value()))
        return false;
    m_initialAccountService = m_accountService->value();
    return true;
}

} // namespace tessalor
