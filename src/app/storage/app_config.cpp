/*
 * Resolves each host in a fixed order: the override set in code, then the stored preference, then
 * the compiled-in default. The account and website hosts also pass through withScheme(), while the
 * game server host is returned as found.
 */
#include "app/storage/app_config.h"

#include "app/storage/preferences.h"

namespace tessalor::config {

namespace {

struct Overrides {
    QString account, gameServer, website;
};

Overrides &overrides()
{
    static Overrides o;
    return o;
}

QString lookup(const QString &override, const char *key, const char *fallback)
{
    if (!override.isEmpty())
        return override;
    const Preferences prefs;
    const auto stored = prefs.getText(QString::fromLatin1(key));
    // A stored value of only white space counts as unset.
    if (stored && !stored->trimmed().isEmpty())
        return stored->trimmed();
    return QString::fromLatin1(fallback);
}

QString withScheme(QString host)
{
    if (!host.contains(QLatin1String("://")))
        host.prepend(QLatin1String("https://"));
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

} // namespace

QString accountHost()
{
    return withScheme(lookup(overrides().account, "account_host", kDefaultAccountHost));
}

QString gameServerHost()
{
    return lookup(overrides().gameServer, "game_server_host", kDefaultGameServerHost);
}

QString websiteHost()
{
    return withScheme(lookup(overrides().website, "website_host", kDefaultWebsiteHost));
}

// The host has lost its trailing slashes, so `path` must begin with one.
QUrl websitePage(const QString &path) { return QUrl(websiteHost() + path); }

void setAccountHostOverride(const QString &host) { overrides().account = host; }
void setGameServerHostOverride(const QString &host) { overrides().gameServer = host; }
void setWebsiteHostOverride(const QString &host) { overrides().website = host; }

} // namespace tessalor::config
