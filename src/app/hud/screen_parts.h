#pragma once
// Small pieces shared by the account screens (leaderboard, profile, settings, reports) and the
// player card of online play: the title bar of a page, a spinner, a switch, the empty-state
// `Message`, the figure-and-caption `stat` cell, chips, clickable rows and section boxes.
//
// Names, notes and chat lines shown here come from other players: every label made by these
// helpers shows plain text, never rich text.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tessalor {

// The colours every figure keeps wherever it is shown.
namespace figure {
inline constexpr QRgb kScore = 0xFFFFD54F;  // gold
inline constexpr QRgb kKills = 0xFFFF8A80;  // salmon
inline constexpr QRgb kHexes = 0xFF64B5F6;  // blue
inline constexpr QRgb kWins = 0xFFB2FF59;   // green (wins and win rate)
inline constexpr QRgb kTime = 0xFFBA9BF6;   // violet
} // namespace figure

// A word-wrapping label that never interprets its text as markup.
QLabel *plainLabel(const QString &text, const QString &style = {}, QWidget *parent = nullptr);
// A one-line label that cuts its text with an ellipsis when it does not fit (plain text).
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(QColor color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};

// A label drawing one Material icon at `pixelSize` in `color`.
QLabel *iconLabel(char16_t icon, int pixelSize, QColor color, QWidget *parent = nullptr);

// An icon drawn from a Material glyph at whatever size and pixel ratio it is asked for (tab bars,
// menus), so it stays sharp on high-density screens.
QIcon glyphIcon(char16_t icon, QColor color);

// A turning arc in the accent red (or `color`), `side` logical pixels square.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int side = 36, QColor color = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    QColor m_color;
    int m_angle = 0;
    QTimer m_timer;
};

// An on/off switch: a rounded track with a knob, checked = on. Space toggles it when it has the
// keyboard focus. The track takes `onColor` while on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    void setOnColor(QColor color);
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_on;
};

// The empty-state message: a large dim icon, the text and, when a retry action is given, a red
// "Retry" button with a refresh icon in the hexagonal outline.
class Message : public QWidget {
    Q_OBJECT
public:
    Message(char16_t icon, const QString &text, std::function<void()> retry = {}, QWidget *parent = nullptr);
    QString text() const;
    // Null without a retry action.
    QAbstractButton *retryButton() const { return m_retry; }

private:
    QLabel *m_text = nullptr;
    QAbstractButton *m_retry = nullptr;
};

// A two-line cell: the value in bold in `color`, under it the caption, small and dim, centred.
QWidget *stat(const QString &value, const QString &caption, QColor color, QWidget *parent = nullptr);

// A small pill tinted with its colour, holding an icon and a text in that colour.
QWidget *chip(char16_t icon, const QString &text, QColor color, QWidget *parent = nullptr);

// The bar at the top of a page: a back button, the title and, on the right, action buttons.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString &title, QWidget *parent = nullptr);
    // Adds an icon button on the right with a tooltip; its objectName is `name`.
    QToolButton *addAction(char16_t icon, const QString &tooltip, const QString &name);
    QToolButton *backButton() const { return m_back; }

signals:
    void backClicked();

private:
    QHBoxLayout *m_row = nullptr;
    QToolButton *m_back = nullptr;
};

// A row of a list that acts like a button: hover highlight, pointing cursor, focus by Tab, and
// activated by a click, Return, Enter or Space. Lay its content out in `layout()`.
class ClickableRow : public QFrame {
    Q_OBJECT
public:
    explicit ClickableRow(QWidget *parent = nullptr);
    // The background drawn when the row is neither hovered nor focused (transparent by default).
    void setRestingColor(QColor color);
    QHBoxLayout *row() const { return m_row; }

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QHBoxLayout *m_row = nullptr;
    QColor m_resting = Qt::transparent;
    bool m_hover = false;
    bool m_pressed = false;
};

// A box with a rounded border on the surface colour; `title` (may be empty) heads it.
// Returns the box; its column layout is box->layout().
QFrame *sectionBox(const QString &title, QWidget *parent = nullptr);

// A page body that is a vertical list in a scroll area, centred and at most `maxWidth` wide.
// Returns the list's column; `scroll` receives the scroll area.
QVBoxLayout *scrollingColumn(QWidget *host, int maxWidth, QScrollArea **scroll = nullptr);

// Removes and deletes every item of a layout, nested layouts and widgets included.
void clearLayout(QLayout *layout);

// A page's standard stylesheet additions (tooltips, scroll bars) for the dark theme.
QString pageStyle();

} // namespace tessalor
