#pragma once
// The small pieces the main menu is built from, shared by its files (main_menu.cpp, the solo
// panel, the account card): the menu's extra icons and colours, labels, setting rows, dividers
// and the slider style.

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>

class QFrame;
class QLabel;
class QSlider;

namespace tessalor::menu {

// Icons of the menu that the theme does not name.
namespace glyph {
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t crown = 0xe7af;        // workspace_premium
inline constexpr char16_t hourglass = 0xe88b;
inline constexpr char16_t timeline = 0xe922;
inline constexpr char16_t trophy = 0xea23;
inline constexpr char16_t flame = 0xef55;        // local_fire_department
inline constexpr char16_t smile = 0xe813;
inline constexpr char16_t medal = 0xea3f;        // military_tech
inline constexpr char16_t personOutline = 0xe7ff;
} // namespace glyph

inline constexpr QRgb kGold = 0xFFFFD54F;
inline constexpr QRgb kGrey = 0xFF9E9E9E;
inline constexpr QRgb kBlue = 0xFF64B5F6;
inline constexpr QRgb kSalmon = 0xFFFF8A80;
inline constexpr QRgb kDeepOrange = 0xFFFF5722;

inline constexpr const char *kSaveFailed = "Couldn't save — please try again";

// "#rrggbb" of a colour, for style sheets.
QString hex(QRgb c);
// A label showing one icon of the icon font; clicks go through it.
QLabel *iconLabel(char16_t icon, int px, QRgb color, QWidget *parent);
// An icon of the icon font as a QIcon of px × px logical pixels.
QIcon glyphIcon(char16_t icon, int px, QColor color);
// A label with a style sheet (a CachedLabel).
QLabel *text(const QString &t, const QString &style, QWidget *parent);

// The menu lies over an animated background that repaints many times a second, and Qt repaints
// every widget over a changed piece of it. The menu's still parts therefore keep their picture
// and copy it back, a rectangle of the changed region at a time (a plain blit each), instead of
// laying out text and filling shapes again.
void blitRegion(QPainter &p, const QRegion &region, const QPixmap &picture);

// A plain-text label that keeps its picture until its text, size or look changes. Rich text
// is painted by QLabel as usual.
class CachedLabel : public QLabel {
public:
    explicit CachedLabel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::size_t _key() const;

    QPixmap m_picture;
    std::size_t m_key = 0;
};

// The menu's boxes (how to play, the account card, the solo panel): a translucent dark fill
// with rounded corners and a faint rim, kept as a picture.
class MenuCard : public QFrame {
public:
    explicit MenuCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

// A widget that paints a soft glow in `color` behind one of its children (the menu's title),
// taken from that child's own picture blurred with `sigma`; the glow is worked out again only
// when the child's size or text changes.
class GlowBehind : public QWidget {
public:
    explicit GlowBehind(QWidget *parent = nullptr);
    void setGlow(QLabel *source, QColor color, double sigma);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QLabel> m_source;
    QColor m_color;
    double m_sigma = 0;
    QPixmap m_glow;
    QPoint m_glowAt;
    std::size_t m_key = 0;
};

// The game's logo at a fixed height.
class LogoView : public QWidget {
public:
    explicit LogoView(int height, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

// One setting of the solo panel: title, value in bold, something on the right, something below.
struct SettingRow {
    QWidget *widget;
    QLabel *value;
};
SettingRow settingRow(const QString &title, QWidget *trailing, QWidget *below, QWidget *parent);

// A thin line between sections.
QFrame *divider(QWidget *parent);
// Style sheet of the menu's sliders in a colour.
QString sliderStyle(QRgb color);
// The slider's handle where it is now, in the slider's coordinates.
QRect sliderHandleRect(const QSlider *slider);
// The value bubble of a slider being dragged: `text` just above the handle.
void showValueBubble(QSlider *slider, const QString &text);
// "Small" … "Huge" for the slider position of a board size.
QString sizeLabel(int index);

} // namespace tessalor::menu
