#pragma once
// The app shell: one window showing full-window pages stacked on each other. The main menu is
// the bottom page for the whole run; every other screen is pushed over it and popped back.
//
// The navigator owns its pages (they are deleted after they are popped). A page closes itself by
// emitting a `closed()` signal (when it has one) or by calling Navigator::of(this)->pop(this).
// The back action (Escape, the back key, the mouse's back button) reaches the navigator when the
// page did not take the key itself; a page that implements BackHandler gets the first say.

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tessalor {

class Notice;

// Implemented by pages that want to handle the back action themselves (close a panel first).
class BackHandler {
public:
    virtual ~BackHandler() = default;
    // True when the page dealt with the back action; false lets the navigator pop the page.
    virtual bool handleBack() = 0;
};

class Navigator : public QStackedWidget {
    Q_OBJECT

public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // Shows `page` over the current page and takes ownership. `onClosed` runs once, after the
    // page has been popped and before it is deleted.
    void push(QWidget *page, std::function<void()> onClosed = {});
    // Replaces every page with `page` (no way back), fading it in over `fadeMs` milliseconds.
    void replaceAll(QWidget *page, int fadeMs = 0);
    // Pops `page` and everything above it (the top page when null). The bottom page is never
    // popped: leaving it is the app's business (see leaveRequested).
    void pop(QWidget *page = nullptr);
    // The system back action: the top page's BackHandler first, then pop; on the bottom page
    // emits leaveRequested().
    void back();

    QWidget *top() const;
    int depth() const { return count(); }
    bool fading() const { return m_fade != nullptr; }

    // The shared bottom notice of this window.
    Notice *notice() const { return m_notice; }

    // The navigator a widget is shown in, or null.
    static Navigator *of(const QWidget *widget);

signals:
    // The back action on the bottom page: the player wants to leave the app.
    void leaveRequested();
    // A page was popped (it is deleted later).
    void pageClosed(QWidget *page);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void _onPageClosed();

private:
    struct Entry {
        QPointer<QWidget> page;
        std::function<void()> onClosed;
    };
    void _removeTop();
    void _startFade(const QPixmap &from, int fadeMs);

    std::vector<Entry> m_entries;
    Notice *m_notice = nullptr;
    QWidget *m_fade = nullptr;
};

// The game's window: title "Tessalor", the dark look, and the splash as its first page.
class TessalorApp : public Navigator {
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{1280, 800};
    static constexpr QSize kMinimumSize{480, 400};

    // The name of the game's menu entry and icon (`<id>.desktop`), which Wayland matches the
    // window to.
    static constexpr const char *kDesktopId = "game.tessalor.Tessalor";

    // Sets the application-wide look (theme, en-US locale) and shows the splash as home; with
    // `server`, the menu after it opens the multiplayer screen on that game server.
    explicit TessalorApp(QWidget *parent = nullptr, std::optional<QString> server = {});

    // The logo on square pixmaps of the usual icon sizes: the window's icon.
    static QIcon appIcon();

    // Preferences key of the window's size, place, maximised and full-screen state.
    static constexpr const char *kWindowStateKey = "window_geometry";
    // How much of the window's top edge must lie on one screen for it to be put back where it
    // was: enough to grab it by its title bar.
    static constexpr int kGripWidth = 120;
    static constexpr int kGripHeight = 32;

    // Puts the window back as the last run left it (size, place, maximised, full screen), or at
    // the default size centred on the primary screen when nothing was saved or when the place it
    // was saved at lies on none of today's screens. Call before show().
    void restoreWindowState();
    // Keeps the window's state in the preferences; false when they could not be written. Done
    // when the window closes, and a moment after it was moved, resized, maximised or put full
    // screen, so a run that ends without closing the window keeps it too.
    bool saveWindowState() const;
    static constexpr int kSaveStateDelayMs = 500;
    // F11 or the system's full-screen shortcut.
    void toggleFullScreen();

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _stateChanged();

    QTimer *m_saveState = nullptr;
};

// Whether a window whose area is `frame` can be grabbed by its top edge on one of `screens`
// (their available areas).
bool reachableOn(const QRect &frame, const QList<QRect> &screens);
// Where the window goes: `restored` when it is reachable on `screens`, else `defaultSize` (at
// most the size of the first screen, the primary) centred on the first screen.
QRect placeWindow(const QRect &restored, const QList<QRect> &screens, QSize defaultSize);

} // namespace tessalor
