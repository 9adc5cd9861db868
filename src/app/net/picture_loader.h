#pragma once
// Pictures from web addresses (players' avatars), fetched once per address and kept for the rest
// of the run. Only https addresses are fetched, and plain http to this machine (a development
// server): a profile must not make the game read local files or fetch in clear from elsewhere. A
// picture larger than 4 MiB is not one and is not downloaded further.

#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QUrl;

namespace tessalor {

// Whether a picture address may be fetched: https, or plain http to a loopback host.
bool pictureUrlAccepted(const QUrl &url);

class PictureLoader : public QObject {
public:
    // The one loader shared by every picture of the run.
    static PictureLoader &instance();

    // Calls `done` with the picture (null when it could not be loaded or the address is not a
    // web address), now or when it arrives; not at all once `context` is gone.
    void fetch(const QUrl &url, QObject *context, std::function<void(const QImage &)> done);

private:
    using Waiting = std::vector<std::pair<QPointer<QObject>, std::function<void(const QImage &)>>>;

    QNetworkAccessManager m_http;
    QHash<QString, QImage> m_pictures;
    QHash<QString, Waiting> m_waiting;
};

} // namespace tessalor
