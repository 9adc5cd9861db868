#pragma once
// The round picture of a player: a circle in a colour drawn from the name, with the name's
// initials, and the player's picture over it once it has arrived from its address. Used on the
// menu's account card, the player card, the leaderboard and the profile screen.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

namespace tessalor {

// Up to two characters for a name: "?" for an empty name; the first two characters of a single
// word; the first characters of the first and last words otherwise. Upper case. Words are split
// at any Unicode white space; a character is what the player sees as one (never half of a
// surrogate pair, never a letter without its accent).
QString initials(const QString &name);
// The colour of a name: a hash of its UTF-16 code units as hue, saturation and lightness 0.45.
QColor colorFor(const QString &name);

class PlayerAvatar : public QWidget {
    Q_OBJECT

public:
    PlayerAvatar(std::optional<QString> avatarUrl, QString name, double radius, QWidget *parent = nullptr);

    void setPlayer(std::optional<QString> avatarUrl, QString name);
    QString name() const { return m_name; }
    double radius() const { return m_radius; }
    // True once the picture at the address has been loaded and is shown over the initials.
    bool hasPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _load();

    std::optional<QString> m_url;
    QString m_name;
    double m_radius;
    QPixmap m_picture;
};

} // namespace tessalor
