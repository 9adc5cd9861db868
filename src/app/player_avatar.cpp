/*
 * Shows a player as a coloured circle with initials, covered by a picture once one has loaded.
 * setPlayer() stores the data and, for a changed address, drops the old picture and starts
 * _load(), which asks the shared cache. The cache answers at once or after a download that all who
 * wait for the same address share, and the callback keeps the picture only if the avatar still
 * wants it. paintEvent() draws the initials first, so a missing or failed picture needs no
 * separate case.
 */
#include "app/player_avatar.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace tessalor {

namespace {

// Pictures are shared by every avatar of the run: each address is fetched once.
class PictureCache : public QObject {
public:
    static PictureCache &instance()
    {
        // Never deleted, so its pixmaps and network manager are not torn down among the static
        // objects at exit.
        static auto *cache = new PictureCache;
        return *cache;
    }

    // Calls `done` with the picture (null when it could not be loaded), now or when it arrives.
    void fetch(const QUrl &url, QObject *context, std::function<void(const QPixmap &)> done)
    {
        const QString key = url.toString();
        if (auto it = m_pictures.constFind(key); it != m_pictures.constEnd()) {
            done(*it);
            return;
        }
        auto &waiting = m_waiting[key];
        // The QPointer turns null when the context is destroyed, so an avatar deleted while
        // waiting is not called back.
        waiting.push_back({QPointer<QObject>(context), std::move(done)});
        // The first caller starts the request; later ones only join its list.
        if (waiting.size() > 1)
            return;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(15000);
        QNetworkReply *reply = m_http.get(request);
        // A picture is small; anything larger than this is not one, and is not downloaded further.
        constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            // The announced total is −1 when unknown, so the bytes received are checked as well.
            // Aborting makes the reply finish with an error, and the waiting callbacks get a null
            // picture.
            if (received > kMaxBytes || total > kMaxBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
            // The reply is still emitting its signal here, so it is deleted later, from the event
            // loop.
            reply->deleteLater();
            QPixmap picture;
            if (reply->error() == QNetworkReply::NoError) {
                const QByteArray bytes = reply->read(kMaxBytes);
                picture.loadFromData(bytes);
            }
            // Failures are not kept, so a later fetch of the address tries again.
            if (!picture.isNull())
                m_pictures.insert(key, picture);
            // The list is taken out before the calls, so a callback may call fetch() again without
            // changing the list being walked.
            const auto callbacks = m_waiting.take(key);
            for (const auto &[context, done] : callbacks) {
                if (context)
                    done(picture);
            }
        });
    }

private:
    QNetworkAccessManager m_http;
    QHash<QString, QPixmap> m_pictures;
    QHash<QString, std::vector<std::pair<QPointer<QObject>, std::function<void(const QPixmap &)>>>> m_waiting;
};

} // namespace

QString initials(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    // One word gives its first two letters, several the first letters of the first and last:
    // "tess" becomes "TE", "red green blue" becomes "RB".
    if (words.size() == 1)
        return words.first().left(2).toUpper();
    return (words.first().left(1) + words.last().left(1)).toUpper();
}

QColor colorFor(const QString &name)
{
    // The hue depends on the name alone, so a name has the same colour everywhere. For "ab" the
    // hash is 97 × 31 + 98 = 3105, and 3105 % 360 gives hue 225.
    quint32 h = 0;
    for (const QChar c : name)
        h = (h * 31 + c.unicode()) & 0x7FFFFFFF;
    return QColor::fromHslF(float(h % 360) / 360.0f, 0.45f, 0.45f);
}

PlayerAvatar::PlayerAvatar(std::optional<QString> avatarUrl, QString name, double radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setFixedSize(sizeHint());
    setPlayer(std::move(avatarUrl), std::move(name));
}

QSize PlayerAvatar::sizeHint() const
{
    const int side = int(std::ceil(2 * m_radius));
    return {side, side};
}

void PlayerAvatar::setPlayer(std::optional<QString> avatarUrl, QString name)
{
    // Compared before the move below overwrites the old address. A change of name alone keeps the
    // picture and downloads nothing.
    const bool urlChanged = avatarUrl != m_url;
    m_url = std::move(avatarUrl);
    m_name = std::move(name);
    setToolTip(m_name);
    if (urlChanged) {
        m_picture = QPixmap();
        _load();
    }
    update();
}

void PlayerAvatar::_load()
{
    if (!m_url || m_url->trimmed().isEmpty())
        return;
    const QUrl url(m_url->trimmed());
    // Only web addresses: a profile must not make the game read local files.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return;
    const QString wanted = *m_url;
    PictureCache::instance().fetch(url, this, [this, wanted](const QPixmap &picture) {
        // A reply may arrive after the avatar was given another address; comparing with the one
        // asked for discards it.
        if (m_url == wanted && !picture.isNull()) {
            m_picture = picture;
            update();
        }
    });
}

void PlayerAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * m_radius, 2 * m_radius);
    p.setPen(Qt::NoPen);
    p.setBrush(colorFor(m_name));
    p.drawEllipse(circle);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(std::max(1, int(std::lround(0.8 * m_radius))));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(circle, Qt::AlignCenter, initials(m_name));
    if (!m_picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        // Cover the circle, cropping the longer side.
        const QSizeF src = m_picture.size();
        // The larger ratio fills the circle both ways. For a 40-pixel circle and a 200 × 100
        // picture it is max(0.2, 0.4) = 0.4, so a 100 × 100 square starting at x = 50 is shown.
        const double scale = std::max(circle.width() / src.width(), circle.height() / src.height());
        const QSizeF shown(circle.width() / scale, circle.height() / scale);
        const QRectF source((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                            shown.width(), shown.height());
        p.drawPixmap(circle, m_picture, source);
    }
}

} // namespace tessalor
