/*
 * Asks an account service over HTTP who a session token belongs to, and posts player reports and
 * league results to it under the server's own key. All requests go through _request(), which
 * counts the open ones in pending_ and turns each reply into a status and parsed JSON. verify()
 * chains two of them, the second through _profile(); reportResult() hands over to _sendResult(),
 * which repeats itself on a timer. Callbacks normally come from the event loop, but run inside the
 * call itself when a request is turned away.
 */
#include "server/account_check.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

namespace tessalor {

namespace {

// Applies twice: the readyRead handler aborts a reply holding more than this, and the final read
// takes no more.
constexpr qint64 kMaxAnswerBytes = 256 * 1024;
constexpr int kResultAttempts = 4;
// Multiplied by the attempt number, so the waits before attempts 2, 3 and 4 are 3, 6 and 9
// seconds.
constexpr int kResultRetryMs = 3000;

// Gives an empty string alike for a body that is no object, an absent key and a value of another
// type, so callers need one test.
std::string textMember(const Json &object, std::string_view key)
{
    const Json *v = object.is_object() ? findMember(object, key) : nullptr;
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Entries that are not strings are skipped and duplicates collapse without counting towards the
// limit of 1000; further ids are left out.
std::set<std::string> idList(const Json &object, std::string_view key)
{
    std::set<std::string> out;
    const Json *v = object.is_object() ? findMember(object, key) : nullptr;
    if (v && v->is_array())
        for (const Json &id : *v)
            if (id.is_string() && out.size() < 1000)
                out.insert(id.get<std::string>());
    return out;
}

} // namespace

AccountCheck::AccountCheck(AccountCheckConfig config, QObject *parent)
    : QObject(parent), config_(std::move(config)), net_(new QNetworkAccessManager(this))
{
    // The paths appended later begin with a slash, so "host/api//" becomes "host/api". A root of
    // slashes alone ends up empty, which enabled() reads as no service.
    while (config_.apiRoot.endsWith(QLatin1Char('/')))
        config_.apiRoot.chop(1);
}

AccountCheck::~AccountCheck() = default;

void AccountCheck::_request(const QByteArray &method, const QString &path, const QByteArray &bearer,
                            const Json *body, std::function<void(int, const Json &)> done)
{
    // Here `done` runs before _request() returns, with the same status 0 as a lost connection, so
    // callers must have their own state in place before they call.
    if (!enabled() || pending_ >= config_.maxPending) {
        done(0, Json());
        return;
    }
    QNetworkRequest request(QUrl(config_.apiRoot + path));
    request.setTransferTimeout(config_.timeoutMs);
    // A redirect comes back as its own 3xx status instead of being followed, so the bearer
    // credential is not carried to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Serialized before the call returns, so `body` may point to a caller's local variable.
        payload = QByteArray::fromStdString(body->dump());
    }
    QNetworkReply *reply = net_->sendCustomRequest(request, method, payload);
    ++pending_;
    // An answer larger than anything the service sends is not read to its end.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > kMaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        // Given back before `done` runs, so the profile request that verify() starts from its
        // callback can use the slot this one held.
        --pending_;
        reply->deleteLater();
        // Error codes from ContentAccessDenied up stem from an HTTP answer, so a 404 or 500 keeps
        // its status. Lower ones (connection, timeout, abort, proxy) give 0, even if a status line
        // had already arrived.
        const int status = reply->error() == QNetworkReply::NoError || reply->error() >= QNetworkReply::ContentAccessDenied
                               ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                               : 0;
        const QByteArray bytes = reply->isOpen() ? reply->read(kMaxAnswerBytes) : QByteArray();
        // With exceptions off, bad JSON yields a discarded value; it becomes null, which the
        // callbacks' is_object() tests turn away.
        Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (parsed.is_discarded())
            parsed = Json();
        done(status, parsed);
    });
}

void AccountCheck::verify(const QByteArray &token, std::function<void(std::optional<VerifiedAccount>)> done)
{
    _request("GET", QStringLiteral("/auth/me"), token, nullptr,
             [this, token, done = std::move(done)](int status, const Json &body) mutable {
                 VerifiedAccount account;
                 account.userId = textMember(body, "id");
                 if (status != 200 || account.userId.empty()) {
                     done(std::nullopt);
                     return;
                 }
                 account.admin = textMember(body, "role") == "admin";
                 _profile(token, std::move(account), std::move(done));
             });
}

void AccountCheck::_profile(const QByteArray &token, VerifiedAccount account,
                            std::function<void(std::optional<VerifiedAccount>)> done)
{
    // The caller's own profile, read with their own session: the service shows its blocks only to
    // its owner.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("perPage"), QStringLiteral("1"));
    const QString filter = QStringLiteral("_owner = \"%1\"").arg(QString::fromStdString(account.userId));
    query.addQueryItem(QStringLiteral("filter"), QString::fromUtf8(QUrl::toPercentEncoding(filter)));
    _request("GET", QStringLiteral("/collections/profiles/records?") + query.toString(QUrl::FullyEncoded), token,
             nullptr, [account = std::move(account), done = std::move(done)](int status, const Json &body) mutable {
                 // A failed profile request fails the whole check, so nobody is let in with their
                 // block list unread.
                 if (status != 200) {
                     done(std::nullopt);
                     return;
                 }
                 const Json *items = body.is_object() ? findMember(body, "items") : nullptr;
                 // An empty list is still a success: the account goes out with its user id and
                 // role, and with no profile id, name, friends or blocks.
                 if (items && items->is_array() && !items->empty()) {
                     const Json &profile = (*items)[0];
                     account.profileId = textMember(profile, "id");
                     account.displayName = textMember(profile, "display_name");
                     account.friends = idList(profile, "friends");
                     account.blocked = idList(profile, "blocked");
                 }
                 done(std::move(account));
             });
}

void AccountCheck::fileReport(const ReportRecord &report, std::function<void(bool)> done)
{
    if (!canFileReports()) {
        done(false);
        return;
    }
    Json body = Json::object();
    body["about"] = report.about;
    body["by_name"] = report.byName;
    body["about_name"] = report.aboutName;
    body["reason"] = report.reason;
    if (!report.room.empty())
        body["room"] = report.room;
    body["module"] = report.module;
    body["context"] = report.context;
    _request("POST", QStringLiteral("/collections/reports/records"), config_.serviceKey, &body,
             [done = std::move(done)](int status, const Json &) { done(status == 200 || status == 201); });
}

void AccountCheck::reportResult(const LeagueResult &result)
{
    // Results are kept per profile id, so a player without one has nothing to send.
    if (!canFileReports() || result.player.empty())
        return;
    Json body = Json::object();
    body["match"] = result.match;
    body["player"] = result.player;
    body["league"] = result.league;
    body["completed"] = result.completed;
    body["won"] = result.won;
    body["duration"] = result.duration;
    body["hexes"] = result.hexes;
    body["kill_score"] = result.killScore;
    body["kills"] = result.kills;
    body["match_seconds"] = result.matchSeconds;
    body["cells"] = result.cells;
    _sendResult(std::move(body), 1);
}

void AccountCheck::_sendResult(Json body, int attempt)
{
    const Json *payload = &body;
    _request("POST", QStringLiteral("/league/results"), config_.serviceKey, payload,
             [this, body, attempt](int status, const Json &) {
                 // 4xx: the service read it and will never take it; only silence and its own
                 // faults are worth another try.
                 if ((status != 0 && status < 500) || attempt >= kResultAttempts)
                     return;
                 // The body travels by value through the callback and the timer, because each
                 // attempt outlives the call that started it. A request turned away at the cap
                 // also has status 0 and is retried; after the fourth attempt the result is
                 // dropped.
                 QTimer::singleShot(kResultRetryMs * attempt, this,
                                    [this, body, attempt] { _sendResult(body, attempt + 1); });
             });
}

} // namespace tessalor
