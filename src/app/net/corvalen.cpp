// The account client's request layer, session and profile.

#include "app/net/corvalen.h"
#include "app/net/corvalen_internal.h"

#include "app/storage/app_config.h"
#include "app/storage/preferences.h"
#include "core/protocol.h"
#include "sim/address_policy.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace tessalor {

using namespace corvalen_detail;

namespace corvalen_detail {

// Encodes an id so that it stays one segment of a path: "a/b" becomes "a%2Fb". Percent-encoding
// leaves dots alone, so "." and ".." are refused by hand, as they would step to another path. An
// empty id is refused too, because the path would then name the collection and not a record.
std::optional<QString> pathSegment(const QString &id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Quotes a value for use in a filter expression, so u1 becomes "u1" with its quotes. Nothing is
// escaped: a value holding a quote, a backslash, a percent sign or a control or format character
// is refused whole. The loop sees UTF-16 units, so a character outside the basic plane shows up as
// surrogates and is refused as well.
std::optional<QString> filterString(const QString &value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\') ||
            c == QLatin1Char('%') || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format || c.isSurrogate())
            return std::nullopt;
    }
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString queryComponent(const QString &value)
{
    // toPercentEncoding writes a space as "%20" and a literal "%" as "%25", so every "%20" in its
    // output stands for a space.
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

// Returns a reference into `answer`, so the caller must keep the answer alive while it uses the
// list. A missing or wrongly typed list reads as the shared empty array, which lives as long as
// the program.
const Json &items(const Json &answer)
{
    static const Json empty = Json::array();
    const Json *list = member(answer, "items");
    return list && list->is_array() ? *list : empty;
}

Json singleMember(const char *key, Json value)
{
    Json out = Json::object();
    out[key] = std::move(value);
    return out;
}

Json jsonList(const QStringList &list)
{
    // Starting from an explicit array makes an empty list serialise as [] and not as null.
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace corvalen_detail

namespace {

// Failures of the connection itself, as opposed to answers and to our own cancellations.
bool isConnectionFailure(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return true;
    // Qt also reports HTTP statuses such as 404 as errors. They land here with cancellations, so
    // _send() can go on to read the service's answer.
    default:
        return false;
    }
}

// Bodies are built outside the coroutines: GCC 12 cannot keep braced lists of string literals
// alive across a suspension.
Json credentials(const QString &email, const QString &password)
{
    // The e-mail is trimmed, the password is sent exactly as typed.
    return Json{{"email", email.trimmed().toStdString()}, {"password", password.toStdString()}};
}

Json newProfile(const QString &name, const QString &avatarUrl)
{
    return Json{{"display_name", name.toStdString()},
                {"avatar_url", avatarUrl.toStdString()},
                {"wins", 0},
                {"games", 0},
                {"kills", 0},
                {"hexes", 0},
                {"duration", 0}};
}

// Deleter for the reply held in _send(). The coroutine may be resumed from inside one of the
// reply's own signals, where deleting it on the spot would pull the object from under its caller;
// deleteLater() waits for the event loop.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

} // namespace

QString Account::defaultApiRoot() { return config::accountHost() + QStringLiteral("/api/db/tessalor"); }

Account::Account(QString apiRoot, std::chrono::milliseconds headerTimeout, QString preferencesFile,
                 QObject *parent)
    : QObject(parent), m_apiRoot(std::move(apiRoot)), m_headerTimeout(headerTimeout),
      m_preferences(std::make_unique<Preferences>(preferencesFile)),
      m_http(new QNetworkAccessManager(this))
{
    while (m_apiRoot.endsWith(QLatin1Char('/')))
        m_apiRoot.chop(1);
    // Only https leaves the machine; plain http is for a development server on this machine.
    m_apiRootAccepted = httpsOrLoopback(QUrl(m_apiRoot, QUrl::StrictMode));
    // A request still waiting when the account goes away is ended here, once every QPointer to
    // the account reads null, so the operation waiting on it stops without touching the account.
    connect(this, &QObject::destroyed, m_http, [http = m_http] {
        for (QNetworkReply *reply : http->findChildren<QNetworkReply *>())
            reply->abort();
    });
}

Account::~Account() = default;

QCoro::Task<Json> Account::_send(QByteArray method, QString path, std::optional<Json> body,
                                 std::optional<QString> bearer)
{
    if (!m_apiRootAccepted)
        throw CorvalenException(QString::fromLatin1(corvalen_text::kUnreachable), true);
    const QUrl url = QUrl::fromEncoded((m_apiRoot + path).toUtf8(), QUrl::StrictMode);
    if (!url.isValid())
        throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);

    QNetworkRequest request(url);
    // The bearer token goes to the service's own origin only: a redirect to any other host,
    // even over https, is not followed and ends the request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    if (const std::optional<QString> &token = bearer ? bearer : m_token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    QByteArray payload;
    if (body) {
        try {
            payload = QByteArray::fromStdString(body->dump());
        } catch (const Json::exception &) {
            throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);
        }
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    }

    QPointer<Account> self(this);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        body ? m_http->sendCustomRequest(request, method, payload)
             : m_http->sendCustomRequest(request, method, static_cast<QIODevice *>(nullptr)));
    QNetworkReply *r = reply.get();

    // Two limits on time: one for the status line and headers, one for the whole response (a
    // body trickled a byte at a time must not keep the request pending for ever). And one on
    // size: an answer larger than any record of ours is not read further.
    enum class Stop { none, slow, tooLarge };
    auto stop = std::make_shared<Stop>(Stop::none);
    const auto stopWith = [r, stop](Stop why) {
        if (*stop == Stop::none)
            *stop = why;
        r->abort();
    };
    auto *headerTimer = new QTimer(r);
    headerTimer->setSingleShot(true);
    connect(headerTimer, &QTimer::timeout, r, [stopWith] { stopWith(Stop::slow); });
    connect(r, &QNetworkReply::metaDataChanged, headerTimer, &QTimer::stop);
    connect(r, &QNetworkReply::redirected, headerTimer, qOverload<>(&QTimer::start));
    headerTimer->start(m_headerTimeout);
    QTimer::singleShot(m_responseDeadline, r, [stopWith] { stopWith(Stop::slow); });
    connect(r, &QNetworkReply::metaDataChanged, r, [r, stopWith] {
        const QVariant declared = r->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > kMaxAnswerBytes)
            stopWith(Stop::tooLarge);
    });
    connect(r, &QIODevice::readyRead, r, [r, stopWith] {
        if (r->bytesAvailable() > kMaxAnswerBytes)
            stopWith(Stop::tooLarge);
    });

    co_await r;
    headerTimer->stop();

    if (!self)
        throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);
    if (*stop == Stop::slow)
        throw CorvalenException(QString::fromLatin1(corvalen_text::kTimeout), true);
    if (*stop == Stop::tooLarge || r->bytesAvailable() > kMaxAnswerBytes)
        throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);
    if (isConnectionFailure(r->error()))
        throw CorvalenException(QString::fromLatin1(corvalen_text::kUnreachable), true);
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);
    // A 401 to a request made with the session itself means the session is over (a sign-in's
    // 401 is a wrong password).
    if (status.toInt() == 401 && !bearer && m_token && !path.startsWith(QLatin1String("/auth/login")) &&
        !path.startsWith(QLatin1String("/auth/register"))) {
        _endSession();
        emit sessionEnded();
        if (!self)
            throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);
    }
    co_return interpretAnswer(status.toInt(), r->readAll());
}

// Fills in the user's id, e-mail and role for the current token, so m_token must be set before the
// call. When the request fails, the exception leaves before any of the three changes.
QCoro::Task<> Account::_fetchMe()
{
    QPointer<Account> self(this);
    const Json me = co_await _send("GET", QStringLiteral("/auth/me"));
    if (!self)
        co_return;
    m_userId = optionalText(me, "id");
    m_email = optionalText(me, "email");
    m_isAdmin = lenientText(me, "role") == QLatin1String("admin");
}

// Takes over the token and identity of a sign-in answer. The old values are cleared first, so an
// answer without a token or record cannot leave those of an earlier session mixed with the new
// ones. The role is not read here.
void Account::_applyAuth(const Json &answer)
{
    m_token.reset();
    if (const Json *token = member(answer, "token"); token && token->is_string())
        m_token = fromStd(token->get<std::string>());
    m_userId.reset();
    m_email.reset();
    if (const Json *record = member(answer, "record"); record && record->is_object()) {
        m_userId = optionalText(*record, "id");
        m_email = optionalText(*record, "email");
    }
}

// Forgets the session both in storage and in memory. It emits nothing, so the caller chooses when
// listeners hear of it.
void Account::_endSession()
{
    _clearToken();
    m_token.reset();
    m_userId.reset();
    m_email.reset();
    m_isAdmin = false;
    m_profile.reset();
}

QCoro::Task<> Account::restore()
{
    QPointer<Account> self(this);
    const std::optional<QString> saved = co_await _readStoredToken();
    if (!self || !saved || saved->isEmpty())
        co_return;
    // Set before _fetchMe(), because _send() takes the bearer token from here.
    m_token = *saved;
    try {
        co_await _fetchMe();
        if (!self)
            co_return;
        co_await _loadProfile();
        if (!self)
            co_return;
    } catch (const CorvalenException &e) {
        // Offline at start: stay signed in with whatever is already known.
        if (!self || e.networkError())
            co_return;
        _endSession();
        emit changed();
        co_return;
    } catch (...) {
        // Failures of other types end the session just as a refusal by the service does; only
        // connection trouble, timeouts included, keeps it.
        if (!self)
            co_return;
        _endSession();
        emit changed();
        co_return;
    }
    emit changed();
}

QCoro::Task<> Account::login(QString email, QString password)
{
    QPointer<Account> self(this);
    const Json answer =
        co_await _send("POST", QStringLiteral("/auth/login"), credentials(email, password));
    if (!self)
        co_return;
    _applyAuth(answer);
    if (m_token) {
        // A copy to compare with after each suspension. An empty m_token compares unequal to it,
        // so a logout() during the wait stops the sign-in as surely as a switch to another
        // account.
        const QString token = *m_token;
        co_await _storeToken(token);
        if (!self || m_token != token)
            co_return; // the session ended or changed while the token was being put away
        // The sign-in answer does not carry the role: ask for it as a restored session does, so
        // an administrator has the admin tools at once.
        co_await _fetchMe();
        if (!self || m_token != token)
            co_return;
    }
    co_await _loadProfile();
    if (!self)
        co_return;
    emit changed();
}

// Unlike login(), this creates the profile and does not look for one. A display name that is blank
// after trimming is replaced in _createProfile() by one taken from the e-mail.
QCoro::Task<> Account::registerAccount(QString email, QString password, QString displayName)
{
    QPointer<Account> self(this);
    const Json answer =
        co_await _send("POST", QStringLiteral("/auth/register"), credentials(email, password));
    if (!self)
        co_return;
    _applyAuth(answer);
    if (m_token) {
        const QString token = *m_token;
        co_await _storeToken(token);
        if (!self || m_token != token)
            co_return;
    }
    co_await _createProfile(displayName.trimmed());
    if (!self)
        co_return;
    emit changed();
}

// Finishes a sign-in that yields only a token, so the identity comes from _fetchMe(). An account
// without a profile gets one from the given name and picture; an existing profile keeps its name
// and only takes a picture that is given and differs.
QCoro::Task<> Account::completeOAuth(QString token, std::optional<QString> picture,
                                     std::optional<QString> name)
{
    QPointer<Account> self(this);
    m_token = token;
    co_await _storeToken(token);
    if (!self)
        co_return;
    try {
        co_await _fetchMe();
        if (!self)
            co_return;
        co_await _loadProfile();
        if (!self)
            co_return;
        const QString avatar = picture ? picture->trimmed() : QString();
        // The id is tested as well because _loadProfile() returns without searching when there is
        // none; a missing profile then does not mean that the account lacks one.
        if (!m_profile && m_userId) {
            QString chosen = name ? name->trimmed() : QString();
            if (chosen.isEmpty())
                chosen = _nameFromEmail();
            co_await _createProfile(chosen, avatar);
        } else if (m_profile && !avatar.isEmpty() && avatar != m_profile->avatarUrl) {
            co_await _patchProfile(singleMember("avatar_url", avatar.toStdString()));
        }
        if (!self)
            co_return;
    } catch (...) {
        // The exception may come from the account's own destruction, hence the test. Otherwise the
        // half-finished session is ended, and the caller still receives the error.
        if (self)
            _endSession();
        throw;
    }
    emit changed();
}

QCoro::Task<> Account::logout()
{
    // Signing out on this device never depends on the service: the session ends at once and the
    // service hears of it in the background, however long that takes.
    const std::optional<QString> token = m_token;
    _endSession();
    emit changed();
    // Started without waiting for it. The token is passed along because _endSession() has already
    // cleared the member.
    if (token)
        _sendLogout(*token);
    co_return;
}

QCoro::Task<> Account::_sendLogout(QString token)
{
    // Nobody awaits this task, so an exception would have no one to receive it.
    try {
        co_await _send("POST", QStringLiteral("/auth/logout"), std::nullopt, token);
    } catch (...) {
        // Nothing to do: the session is already over here.
    }
}

QCoro::Task<> Account::deleteAccount()
{
    QPointer<Account> self(this);
    // A failed request throws here, before the session is touched, so the user stays signed in to
    // an account that was not deleted.
    co_await _send("DELETE", QStringLiteral("/auth/me"));
    if (!self)
        co_return;
    _endSession();
    emit changed();
}

QCoro::Task<> Account::setDisplayName(QString name)
{
    if (!signedIn())
        co_return;
    QPointer<Account> self(this);
    const QString stripped = name.trimmed();
    // An account without a profile gets one under this name. A blank name differs between the
    // branches: creation replaces it with one from the e-mail, while the patch sends it empty, and
    // displayName() passes over an empty name.
    if (!m_profile)
        co_await _createProfile(stripped);
    else
        co_await _patchProfile(singleMember("display_name", stripped.toStdString()));
    if (!self)
        co_return;
    emit changed();
}

// Every failure, from a refused id to a lost connection, gives an empty result, so the caller
// cannot tell them apart. No member is used after the wait, so no guard on the account is needed.
QCoro::Task<std::optional<Profile>> Account::profileById(QString id)
{
    const auto segment = pathSegment(id);
    if (!segment)
        co_return std::nullopt;
    try {
        const Json answer =
            co_await _send("GET", QStringLiteral("/collections/profiles/records/") + *segment);
        co_return Profile::fromJson(answer);
    } catch (...) {
        co_return std::nullopt;
    }
}

QString Account::_nameFromEmail() const
{
    if (!m_email)
        return QStringLiteral("Player");
    // Keeps what stands before the first "@", so "ann@host" gives "ann"; text without one is used
    // whole.
    const qsizetype at = m_email->indexOf(QLatin1Char('@'));
    return at < 0 ? *m_email : m_email->left(at);
}

QString Account::displayName() const
{
    if (m_profile && !m_profile->displayName.isEmpty())
        return m_profile->displayName;
    // Stricter than _nameFromEmail(): an e-mail without "@" is not shown as a name, and the result
    // is "You".
    if (m_email && m_email->contains(QLatin1Char('@')))
        return _nameFromEmail();
    return QStringLiteral("You");
}

std::optional<QString> Account::avatarUrl() const
{
    if (m_profile && !m_profile->avatarUrl.isEmpty())
        return m_profile->avatarUrl;
    return std::nullopt;
}

QCoro::Task<> Account::_loadProfile()
{
    if (!m_userId)
        co_return;
    // The id goes inside a filter expression, so one that cannot be quoted ends the operation
    // before any request is made.
    const auto owner = filterString(*m_userId);
    if (!owner)
        throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);
    QPointer<Account> self(this);
    // For the id u1 the filter is _owner = "u1", sent as _owner+%3D+%22u1%22. One record is asked
    // for, as only the first is used.
    const Json answer = co_await _send(
        "GET", QStringLiteral("/collections/profiles/records?perPage=1&filter=") +
                   queryComponent(QStringLiteral("_owner = ") + *owner));
    if (!self)
        co_return;
    const Json &list = items(answer);
    // Finding no record is not an error; completeOAuth() reacts to it by creating the profile.
    if (!list.empty())
        m_profile = Profile::fromJson(list.front());
}

QCoro::Task<> Account::_createProfile(QString name, QString avatarUrl)
{
    if (name.isEmpty())
        name = _nameFromEmail();
    QPointer<Account> self(this);
    const Json answer = co_await _send("POST", QStringLiteral("/collections/profiles/records"),
                                       newProfile(name, avatarUrl));
    if (!self)
        co_return;
    // The profile is taken from the service's answer and not from what was sent, so it has the
    // record id that _patchProfile() needs.
    m_profile = Profile::fromJson(answer);
}

// Sends only the members in `changes`, then replaces the whole local profile with the record that
// comes back. Without a profile it does nothing, and a failed request leaves the old one in place.
QCoro::Task<> Account::_patchProfile(Json changes)
{
    if (!m_profile)
        co_return;
    const auto segment = pathSegment(m_profile->id);
    if (!segment)
        throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);
    QPointer<Account> self(this);
    const Json answer = co_await _send(
        "PATCH", QStringLiteral("/collections/profiles/records/") + *segment, std::move(changes));
    if (!self)
        co_return;
    m_profile = Profile::fromJson(answer);
}

} // namespace tessalor
