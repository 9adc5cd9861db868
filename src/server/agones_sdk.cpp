/*
 * Tells the local Agones SDK server about this process's life: ready, regular health pings, then
 * shutdown. Each call is a small POST through _post(), which logs failures and reports the outcome
 * to an optional callback; nothing is retried, but the next ping follows regardless.
 */
#include "server/agones_sdk.h"

#include "ops/json_log.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace tessalor {

namespace {

constexpr quint16 kDefaultSdkPort = 9358;
constexpr int kRequestTimeoutMs = 1000;

} // namespace

AgonesSdk::AgonesSdk(quint16 port, QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // A port passed in wins over the environment. Text that is no number, 0 or a value such as
    // 70000 falls back to the default.
    if (port == 0) {
        bool ok = false;
        const uint fromEnv = qEnvironmentVariable("AGONES_SDK_HTTP_PORT").toUInt(&ok);
        port = ok && fromEnv > 0 && fromEnv <= 65535 ? static_cast<quint16>(fromEnv) : kDefaultSdkPort;
    }
    m_port = port;
    connect(&m_health, &QTimer::timeout, this, [this] { _post("/health"); });
}

void AgonesSdk::ready(int healthMs)
{
    _post("/ready", [](bool ok) {
        if (ok)
            JsonLog::info("agones_ready");
    });
    // Starts without waiting for the answer to /ready, and the first ping goes out after one full
    // interval.
    m_health.start(healthMs);
}

void AgonesSdk::shutdown(std::function<void()> done)
{
    // Stopped first, so no new ping follows the shutdown call.
    m_health.stop();
    // The outcome is ignored: a sidecar that is down must not keep the caller from finishing.
    _post("/shutdown", [done = std::move(done)](bool) {
        if (done)
            done();
    });
}

void AgonesSdk::_post(const char *path, std::function<void(bool)> done)
{
    // The SDK server is the sidecar on this machine; nothing else is ever called.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kRequestTimeoutMs);
    QNetworkReply *reply = m_network->post(request, QByteArrayLiteral("{}"));
    const QByteArray name(path);
    connect(reply, &QNetworkReply::finished, this, [reply, name, done = std::move(done)] {
        reply->deleteLater();
        // Without an HTTP answer the attribute is empty and this is 0, which the log then shows.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        if (!ok)
            JsonLog::warn("agones_call_failed", {{QStringLiteral("call"), QString::fromLatin1(name)},
                                                 {QStringLiteral("status"), status},
                                                 {QStringLiteral("error"), reply->errorString()}});
        if (done)
            done(ok);
    });
}

} // namespace tessalor
