#pragma once
// The three hosts the game talks to, in one place: the account service, the default game server
// and the game's website. Each has a compiled-in default and can be overridden without
// rebuilding by a string in the preferences store ("account_host", "game_server_host",
// "website_host") — handy for a local development server. Tests may override in code.

#include <QString>
#include <QUrl>

namespace tessalor::config {

inline constexpr const char *kDefaultAccountHost = "https://accounts.tessalor.game";
inline constexpr const char *kDefaultGameServerHost = "play.tessalor.game";
inline constexpr const char *kDefaultWebsiteHost = "https://tessalor.game";

// Base address of the account service ("https://host[:port]"; a bare host means https).
QString accountHost();
// Host (and optional port or scheme) of the default game server, as resolveServerUrl takes it.
QString gameServerHost();
// Base address of the website ("https://host"); pages are appended ("/privacy.html").
QString websiteHost();

// The website page at `path` ("/privacy.html").
QUrl websitePage(const QString &path);

// Overrides for tests; an empty string restores the normal lookup.
void setAccountHostOverride(const QString &host);
void setGameServerHostOverride(const QString &host);
void setWebsiteHostOverride(const QString &host);

} // namespace tessalor::config
