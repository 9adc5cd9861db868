#include "app/net/picture_loader.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tessalor {

namespace {

constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

} // namespace

PictureLoader &PictureLoader::instance()
{
    static auto *loader = new PictureLoader;
    return *loader;
}

void PictureLoader::fetch(const QUrl &url, QObject *context, std::function<void(const QImage &)> done)
{
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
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
