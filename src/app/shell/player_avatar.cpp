/*
 * Paints a player as a coloured disc with initials, then covers it with a picture if one has been
 * loaded. setPlayer() stores the address and name and, when the address changed, drops the old
 * picture and calls _load(), whose callback stores the new one and asks for a repaint.
 * paintEvent() works from the stored name, radius and picture alone, so the initials remain
 * visible while a picture is missing.
 */
#include "app/shell/player_avatar.h"

#include "app/hud/plain_text.h"

#include "app/net/picture_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <utility>
#include <QUrl>

namespace tessalor {

namespace {

// The characters of a word as the player sees them (a surrogate pair, or a letter with its
// combining marks, is one character).
QStringList charactersOf(const QString &word)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            out.append(word.mid(start, end - start));
        start = end;
    }
    return out;
}

// Words split at any Unicode white space (no-break and ideographic spaces included).
QStringList wordsOf(const QString &name)
{
    QStringList words;
    QString word;
    // Walking code points instead of QChars keeps a surrogate pair whole when it is appended.
    for (const char32_t c : name.toUcs4()) {
        if (QChar::isSpace(c)) {
            // The exchange leaves `word` empty, so a run of spaces or a leading one adds no empty
            // word.
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

} // namespace

QString initials(const QString &name)
{
    const QStringList words = wordsOf(name);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1) {
        const QStringList chars = charactersOf(words.first());
        // value() gives an empty string past the end, so a one-character name yields just that
        // character.
        return (chars.value(0) + chars.value(1)).toUpper();
    }
    return (charactersOf(words.first()).value(0) + charactersOf(words.last()).value(0)).toUpper();
}

QColor colorFor(const QString &name)
{
    quint32 h = 0;
    // The mask keeps the hash within 31 bits. "AB" gives 65 * 31 + 66 = 2081, and 2081 % 360 = 281
    // is the hue in degrees.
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
    // Rounded up so that a fractional radius still fits: 20.3 needs 40.6 and gets 41 pixels.
    const int side = int(std::ceil(2 * m_radius));
    return {side, side};
}

void PlayerAvatar::setPlayer(std::optional<QString> avatarUrl, QString name)
{
    // Compared before the move below overwrites m_url. A change of name alone keeps the picture
    // and starts no new fetch.
    const bool urlChanged = avatarUrl != m_url;
    m_url = std::move(avatarUrl);
    m_name = std::move(name);
    setToolTip(plainToolTip(m_name));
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
    // The address is remembered as asked for, so a picture that arrives after setPlayer() moved on
    // to another address is ignored.
    const QString wanted = *m_url;
    PictureLoader::instance().fetch(QUrl(m_url->trimmed()), this, [this, wanted](const QImage &picture) {
        if (m_url == wanted && !picture.isNull()) {
            m_picture = QPixmap::fromImage(picture);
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
        const double scale = std::max(circle.width() / src.width(), circle.height() / src.height());
        // The visible part in picture pixels. With radius 20 and a 200 x 100 picture, scale is
        // max(0.2, 0.4) = 0.4, shown is 100 x 100, and the source starts at x = 50, y = 0.
        const QSizeF shown(circle.width() / scale, circle.height() / scale);
        const QRectF source((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                            shown.width(), shown.height());
        p.drawPixmap(circle, m_picture, source);
    }
}

} // namespace tessalor
