/*
 * Runs the app's pages as a stack and wraps that stack in the main window. push shows a page and
 * listens for its closed() signal; that signal, the Escape and back keys and the mouse's back
 * button lead to pop, which uncovers the page below. When back finds a single page left,
 * leaveRequested goes out, which TessalorApp answers by closing the window. TessalorApp also
 * stores the window's place, shortly after a change and again on closing, and restoreWindowState
 * brings it back onto a screen that exists.
 */
#include "app/shell/navigator.h"

#include "app/hud/app_theme.h"
#include "app/shell/notice.h"
#include "app/home/main_menu.h"
#include "app/home/splash_screen.h"
#include "app/storage/preferences.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVariantAnimation>

namespace tessalor {

namespace {

// Paints the page that is leaving over the one that arrives, fading out: the new page appears to
// fade in without being rendered through an offscreen effect every frame.
class FadeOverlay : public QWidget {
public:
    FadeOverlay(QWidget *parent, QPixmap from)
        : QWidget(parent)
        , m_from(std::move(from))
    {
        // Clicks reach the new page while the old one is still fading.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
    }
    void setOpacity(double o)
    {
        m_opacity = o;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        // Drawn into the whole rectangle, so the picture stretches along when the window is
        // resized during the fade.
        p.drawPixmap(rect(), m_from);
    }

private:
    QPixmap m_from;
    double m_opacity = 1.0;
};

} // namespace

Navigator::Navigator(QWidget *parent)
    : QStackedWidget(parent)
{
    // A plain child and not a page of the stack, so it can lie over whichever page is current.
    m_notice = new Notice(this);
}

Navigator::~Navigator()
{
    // Pages go with the widget tree; their close callbacks must not run into a half-destroyed
    // navigator.
    for (auto &e : m_entries)
        e.onClosed = nullptr;
}

// The search starts with the widget itself, so a Navigator finds itself; null or a widget outside
// any navigator gives nullptr.
Navigator *Navigator::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *nav = qobject_cast<Navigator *>(const_cast<QWidget *>(w)))
            return nav;
    }
    return nullptr;
}

QWidget *Navigator::top() const { return m_entries.empty() ? nullptr : m_entries.back().page.data(); }

void Navigator::push(QWidget *page, std::function<void()> onClosed)
{
    if (!page)
        return;
    m_entries.push_back({page, std::move(onClosed)});
    addWidget(page);
    setCurrentWidget(page);
    // Looked up by name at run time, so pages need no common base class; one without a closed()
    // signal is simply not connected. The slot's name is a string too, so renaming _onPageClosed
    // without changing it would still compile but break the connection.
    const int closedSignal = page->metaObject()->indexOfSignal("closed()");
    if (closedSignal >= 0) {
        const QMetaMethod signal = page->metaObject()->method(closedSignal);
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("_onPageClosed()"));
        // Queued, so that the page finishes the code that emitted closed() before it is taken off
        // the stack.
        connect(page, signal, this, slot, Qt::QueuedConnection);
    }
    page->setFocus();
    // The page was added later than the notice and would otherwise cover it.
    m_notice->raise();
}

void Navigator::_onPageClosed()
{
    if (auto *page = qobject_cast<QWidget *>(sender()))
        pop(page);
}

// Closes `page`, or the top one for null, together with the pages above it. With A, B, C, D on the
// stack, pop(B) finds index 1 and removes D, C and B, leaving A. The bottom page stays, and a page
// that is no longer on the stack is ignored, so a second closed() does no harm.
void Navigator::pop(QWidget *page)
{
    if (m_entries.size() < 2)
        return;
    if (!page)
        page = top();
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [page](const Entry &e) { return e.page == page; });
    if (it == m_entries.end() || it == m_entries.begin())
        return;
    const auto keep = static_cast<std::size_t>(it - m_entries.begin());
    while (m_entries.size() > keep)
        _removeTop();
    if (QWidget *now = top()) {
        setCurrentWidget(now);
        now->setFocus();
    }
}

// The stack must not be empty. The entry is taken off before the signal and the callback, so both
// already see the new top, and deleteLater keeps the page alive while they run. An entry whose
// page is gone is dropped without either.
void Navigator::_removeTop()
{
    Entry e = std::move(m_entries.back());
    m_entries.pop_back();
    if (!e.page)
        return;
    QWidget *page = e.page;
    removeWidget(page);
    // removeWidget leaves the page a child of the navigator, so it has to be hidden separately.
    page->hide();
    emit pageClosed(page);
    if (e.onClosed)
        e.onClosed();
    page->deleteLater();
}

// The picture has to be taken before the old pages go. The pages still announce pageClosed as they
// are removed, though their callbacks are cleared. With fadeMs 0 or a navigator that is not
// visible, `from` stays null and the change is immediate.
void Navigator::replaceAll(QWidget *page, int fadeMs)
{
    if (!page)
        return;
    QPixmap from;
    if (fadeMs > 0 && currentWidget() && isVisible())
        from = currentWidget()->grab();
    for (auto &e : m_entries)
        e.onClosed = nullptr; // replaced pages are gone for good, not closed back to anyone
    while (!m_entries.empty())
        _removeTop();
    push(page);
    if (!from.isNull())
        _startFade(from, fadeMs);
}

void Navigator::_startFade(const QPixmap &from, int fadeMs)
{
    auto *overlay = new FadeOverlay(this, from);
    m_fade = overlay;
    overlay->show();
    overlay->raise();
    // A child of the overlay, so the animation ends with it. The value falls evenly: halfway
    // through, the old page is at 0.5.
    auto *anim = new QVariantAnimation(overlay);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    anim->setDuration(fadeMs);
    connect(anim, &QVariantAnimation::valueChanged, overlay,
            [overlay](const QVariant &v) { overlay->setOpacity(v.toDouble()); });
    connect(anim, &QVariantAnimation::finished, this, [this, overlay] {
        // A newer fade may have taken over m_fade by now; its pointer must stay.
        if (m_fade == overlay)
            m_fade = nullptr;
        overlay->deleteLater();
    });
    anim->start();
}

// The page is asked first and may use the step up itself, for instance to close something within
// it; after that the stack decides.
void Navigator::back()
{
    QWidget *page = top();
    if (!page)
        return;
    // BackHandler is separate from QWidget, so this cast goes across to it and gives null for
    // pages that do not implement it.
    if (auto *handler = dynamic_cast<BackHandler *>(page); handler && handler->handleBack())
        return;
    if (m_entries.size() < 2) {
        emit leaveRequested();
        return;
    }
    pop(page);
}

// Qt passes a key up to the parent when the focused widget ignores it, so a page that accepts
// Escape itself keeps it from getting here.
void Navigator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        back();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

void Navigator::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton) {
        event->accept();
        back();
        return;
    }
    QStackedWidget::mousePressEvent(event);
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QStackedWidget::resizeEvent(event);
    // Neither the notice nor the overlay is managed by the stack's layout, so both are fitted by
    // hand.
    m_notice->place();
    if (m_fade)
        m_fade->setGeometry(rect());
}

QIcon TessalorApp::appIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Painted anew for each size instead of scaled from one picture, which keeps the small
        // icons clear.
        paintLogo(p, QRectF(0, 0, side, side));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TessalorApp::TessalorApp(QWidget *parent, std::optional<QString> server)
    : Navigator(parent)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        theme::apply(*app);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    setWindowTitle(QStringLiteral("Tessalor"));
    setWindowIcon(appIcon());
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    auto *fullScreen = new QAction(this);
    fullScreen->setObjectName(QStringLiteral("fullScreenAction"));
    // The platform's own full-screen keys are kept, and F11 is put first where it is not among
    // them.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::FullScreen);
    if (!keys.contains(QKeySequence(Qt::Key_F11)))
        keys.prepend(QKeySequence(Qt::Key_F11));
    fullScreen->setShortcuts(keys);
    fullScreen->setShortcutContext(Qt::WindowShortcut);
    connect(fullScreen, &QAction::triggered, this, &TessalorApp::toggleFullScreen);
    addAction(fullScreen);

    m_saveState = new QTimer(this);
    m_saveState->setSingleShot(true);
    m_saveState->setInterval(kSaveStateDelayMs);
    connect(m_saveState, &QTimer::timeout, this, &TessalorApp::saveWindowState);

    // The function may run after this constructor has returned, so it holds its own copy of
    // `server`.
    push(new SplashScreen(nullptr, {}, [server] {
        auto *menu = new MainMenu;
        if (server)
            menu->openOnlineOn(*server);
        return menu;
    }));
    connect(this, &Navigator::leaveRequested, this, &QWidget::close);
}

void TessalorApp::restoreWindowState()
{
    bool restored = false;
    if (const auto saved = Preferences().getString(QString::fromLatin1(kWindowStateKey)))
        restored = restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
    QList<QRect> screens;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens << primary->availableGeometry();
    // The primary screen comes first in the list because placeWindow falls back to the first one.
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens << screen->availableGeometry();
    }
    // Without a restored geometry an empty rectangle is passed, which counts as unreachable and
    // yields the default place.
    const QRect place = placeWindow(restored ? geometry() : QRect(), screens, kDefaultSize);
    if (place != geometry())
        setGeometry(place);
}

bool TessalorApp::saveWindowState() const
{
    return Preferences().setString(QString::fromLatin1(kWindowStateKey), QString::fromLatin1(saveGeometry().toBase64()));
}

void TessalorApp::toggleFullScreen()
{
    // Flipping the one bit keeps the others, so a maximized window is still marked as maximized
    // after leaving full screen.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void TessalorApp::closeEvent(QCloseEvent *event)
{
    // The state is saved right here, so a pending delayed save is no longer needed.
    m_saveState->stop();
    saveWindowState();
    Navigator::closeEvent(event);
}

void TessalorApp::moveEvent(QMoveEvent *event)
{
    Navigator::moveEvent(event);
    _stateChanged();
}

void TessalorApp::resizeEvent(QResizeEvent *event)
{
    Navigator::resizeEvent(event);
    _stateChanged();
}

void TessalorApp::changeEvent(QEvent *event)
{
    Navigator::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        _stateChanged();
}

void TessalorApp::_stateChanged()
{
    // Only what the player sees: not the placing before the window is first shown.
    if (isVisible())
        m_saveState->start();
}

// Tells whether the window can still be grabbed by its top strip. One screen must show the strip's
// full height and at least kGripWidth of its width, or the whole width of a narrower window; parts
// on two screens are not added up. A window whose top edge lies above the screen therefore fails.
bool reachableOn(const QRect &frame, const QList<QRect> &screens)
{
    if (!frame.isValid())
        return false;
    const QRect edge(frame.left(), frame.top(), frame.width(), std::min(frame.height(), TessalorApp::kGripHeight));
    const int wide = std::min(frame.width(), TessalorApp::kGripWidth);
    for (const QRect &screen : screens) {
        const QRect shown = edge.intersected(screen);
        if (shown.width() >= wide && shown.height() >= edge.height())
            return true;
    }
    return false;
}

// A reachable place is kept unchanged. Otherwise the default size, cut down to the first screen,
// is centred there: 1280 × 800 on a screen of 1024 × 768 becomes 1024 × 768. With no screens
// known, a valid place is trusted as it is.
QRect placeWindow(const QRect &restored, const QList<QRect> &screens, QSize defaultSize)
{
    if (screens.isEmpty() || reachableOn(restored, screens))
        return restored.isValid() ? restored : QRect(QPoint(0, 0), defaultSize);
    const QRect &screen = screens.constFirst();
    QRect place(QPoint(0, 0), defaultSize.boundedTo(screen.size()));
    place.moveCenter(screen.center());
    return place;
}

} // namespace tessalor
