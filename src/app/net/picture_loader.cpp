/*
 * Fetches pictures over the network, decodes them at a bounded size and hands them to callbacks. A
 * fetch passes the address check, then looks in the cache, and otherwise joins the callers waiting
 * on that address, the first of whom starts the request. When the reply finishes, a good picture
 * is cached and the waiting callbacks run. A failure reaches them as a null image and is not
 * cached, so a later fetch tries again.
 */
#include "app/net/picture_loader.h"

#include "sim/address_policy.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tessalor {

namespace {

constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

} // namespace

bool pictureUrlAccepted(const QUrl &url)
{
    return httpsOrLoopback(url);
}

QImage decodePicture(const QByteArray &bytes, int side, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
        return {};
    // For side 256, a 1000 × 500 picture is read at 256 × 128. A 3000 × 2 one scales to 256 × 0,
    // which expandedTo lifts to 256 × 1.
    if (size.width() > side || size.height() > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage picture = reader.read();
    // The decoder's own size must agree with what its header announced.
    if (picture.isNull() || picture.width() > side || picture.height() > side)
        return {};
    return picture;
}

std::optional<QImage> PictureCache::find(const QString &key)
{
    if (const QImage *picture = m_pictures.object(key))
        return *picture;
    return std::nullopt;
}

void PictureCache::insert(const QString &key, const QImage &picture)
{
    // QCache owns this copy and deletes it at once if its cost alone exceeds the budget, so an
    // insert does not promise a later find.
    m_pictures.insert(key, new QImage(picture), std::max<qsizetype>(1, picture.sizeInBytes()));
}

PictureLoader &PictureLoader::instance()
{
    static auto *loader = new PictureLoader;
    return *loader;
}

void PictureLoader::fetch(const QUrl &url, QObject *context, std::function<void(const QImage &)> done)
{
    if (!pictureUrlAccepted(url)) {
        done(QImage());
        return;
    }
    const QString key = url.toString();
    if (const std::optional<QImage> kept = m_pictures.find(key)) {
        done(*kept);
        return;
    }
    auto &waiting = m_waiting[key];
    waiting.push_back({QPointer<QObject>(context), std::move(done)});
    if (waiting.size() > 1)
        return;
    QNetworkRequest request(url);
    // A redirect never leaves https, and a development server's never leaves its origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         url.scheme().toLower() == QLatin1String("https") ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                         : QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_http.get(request);
    // The total is -1 while the length is unknown, so the received count is checked too. Aborting
    // still leads to finished, which answers the waiting callers with a null picture.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        reply->deleteLater();
        QImage picture;
        if (reply->error() == QNetworkReply::NoError)
            picture = decodePicture(reply->read(kMaxBytes));
        if (!picture.isNull())
            m_pictures.insert(key, picture);
        // Taking the list out first lets a callback fetch the same address again without changing
        // the list being walked.
        const Waiting callbacks = m_waiting.take(key);
        for (const auto &[waiter, callback] : callbacks) {
            if (waiter)
                callback(picture);
        }
    });
}

} // namespace tessalor
