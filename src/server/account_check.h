#pragma once
// The game server's side of the account service: who a session token belongs to (the user, their
// role and their own profile with friends and blocks) and filing a player report with the
// server's service credential. Every request runs on the event loop without blocking it and ends
// within a bounded time; answers arrive through callbacks that may outlive nothing they touch
// (callers check their own objects again).

#include "core/protocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

class QNetworkAccessManager;

namespace tessalor {

struct AccountCheckConfig {
    QString apiRoot;       // "https://accounts.example.org/api/db/tessalor"; empty: no service
    QByteArray serviceKey; // the credential reports are filed with; empty: reports are not filed
    int timeoutMs = 4000;  // per request; a session check makes two
    int maxPending = 256;  // requests in flight at once; more are answered as failures at once
};

// What the service says about a session.
struct VerifiedAccount {
    std::string userId;
    std::string profileId; // empty while the player has no profile yet
    std::string displayName;
    bool admin = false;
    std::set<std::string> friends;
    std::set<std::string> blocked;
};

// One report as the reports collection keeps it.
struct ReportRecord {
    std::string about; // the reported player's profile id, or empty for a guest
    std::string byName;
    std::string aboutName;
    std::string reason;
    std::string room;   // empty outside rooms
    std::string module;
    Json context = Json::array(); // the last chat lines, oldest first
};

// One verified player's result of one league match, as the game server saw it end (or the
// player leave). The service applies it once per (match, player): a retry changes nothing.
struct LeagueResult {
    std::string match;  // the match's id, unguessable and never reused
    std::string player; // the player's profile id
    std::string league; // "novice", "seasoned" or "elite"
    bool completed = false; // the player was there when the match ended
    bool won = false;
    std::int64_t duration = 0; // whole seconds the player was in the match
    std::int64_t hexes = 0;    // land held at the end
    std::int64_t killScore = 0;
    std::int64_t kills = 0;
    std::int64_t matchSeconds = 0; // how long the match had run by then
    std::int64_t cells = 0;        // cells on its board
};

class AccountCheck : public QObject {
    Q_OBJECT

public:
    explicit AccountCheck(AccountCheckConfig config, QObject *parent = nullptr);
    ~AccountCheck() override;

    bool enabled() const { return !config_.apiRoot.isEmpty(); }
    bool canFileReports() const { return enabled() && !config_.serviceKey.isEmpty(); }

    // Asks "/auth/me" and then the caller's own profile. `done` gets the account, or nothing when
    // the token is not a session (or the service did not answer in time).
    void verify(const QByteArray &token, std::function<void(std::optional<VerifiedAccount>)> done);
    // Files a report; `done` gets whether the service recorded it.
    void fileReport(const ReportRecord &report, std::function<void(bool)> done);
    // Sends a league result with the service credential; tried again a few times, seconds
    // apart, while the service does not answer or fails (it applies each result once).
    void reportResult(const LeagueResult &result);

private:
    // One request; `done` gets the HTTP status (0 without an answer) and the parsed body.
    void _request(const QByteArray &method, const QString &path, const QByteArray &bearer, const Json *body,
                  std::function<void(int, const Json &)> done);
    void _sendResult(Json body, int attempt);
    void _profile(const QByteArray &token, VerifiedAccount account,
                  std::function<void(std::optional<VerifiedAccount>)> done);

    AccountCheckConfig config_;
    QNetworkAccessManager *net_;
    int pending_ = 0;
};

} // namespace tessalor
