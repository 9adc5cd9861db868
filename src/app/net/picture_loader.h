#pragma once
// Pictures from web addresses (players' avatars), fetched once per address and kept while they
// fit a memory budget. Only https addresses are fetched, and plain http to this machine (a
// development server): a profile must not make the game read local files or fetch in clear from
// elsewhere. A picture larger than 4 MiB is not one and is not downloaded further; one whose
// header announces more than kMaxPicturePixels is refused before it is decoded (a small file can
// announce a huge image), and every picture is scaled down at load to the size avatars are shown.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QUrl;

namespace tessalor {

// Whether a picture address may be fetched: https, or plain http to a loopback host.
bool pictureUrlAccepted(const QUrl &url);

inline constexpr qint64 kMaxPicturePixels = 2048 * 2048;
inline constexpr int kPictureSide = 256;                 // avatars are never shown larger
inline constexpr qint64 kPictureCacheBytes = 16 * 1024 * 1024;

// Decodes a fetched picture: null when it is not one, or announces more than `maxPixels`;
// otherwise scaled down (aspect kept) to fit `side` × `side`.
QImage decodePicture(const QByteArray &bytes, int side = kPictureSide, qint64 maxPixels = kMaxPicturePixels);

// Decoded pictures by address, the least recently used dropped first once they pass `budget`
// bytes.
class PictureCache {
public:
    explicit PictureCache(qint64 budget = kPictureCacheBytes) : m_pictures(budget) {}
    std::optional<QImage> find(const QString &key);
    void insert(const QString &key, const QImage &picture);
    qint64 bytes() const { return m_pictures.totalCost(); }

private:
    QCache<QString, QImage> m_pictures;
};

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
    PictureCache m_pictures;
    QHash<QString, Waiting> m_waiting;
};

} // namespace tessalor
