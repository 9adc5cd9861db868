#include "app/net/picture_loader.h"

#include "sim/address_policy.h"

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
    if (auto it = m_pictures.constFind(key); it != m_pictures.constEnd()) {
        done(*it);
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
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        reply->deleteLater();
        QImage picture;
        if (reply->error() == QNetworkReply::NoError)
            picture.loadFromData(reply->read(kMaxBytes));
        if (!picture.isNull())
            m_pictures.insert(key, picture);
        const Waiting callbacks = m_waiting.take(key);
        for (const auto &[waiter, callback] : callbacks) {
            if (waiter)
                callback(picture);
        }
    });
}

} // namespace tessalor
