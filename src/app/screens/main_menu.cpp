/*
 * Builds and runs the start page: branding, a how-to, a card for who is playing, and buttons for a
 * solo game, online play and the leaderboard. Choices live in plain members; a control's handler
 * writes the member, stores it as a preference and updates the display, while _refresh() goes the
 * other way and writes the members into the widgets with the sliders' signals blocked. Pages come
 * from the functions in Routes and go through _push(). The widgets must exist before preferences
 * are loaded, because loading ends in _refresh(). soloConfig() gathers the members into the
 * settings of a solo match.
 */
#include "app/screens/main_menu.h"

#include "app/hud/app_theme.h"
#include "app/hud/hex_button.h"
#include "app/net/corvalen.h"
#include "app/net/guest_id.h"
#include "app/paint/menu_background.h"
#include "app/preferences.h"
#include "app/screens/auth_dialog.h"
#include "app/screens/leaderboard_screen.h"
#include "app/screens/notice.h"
#include "app/screens/player_avatar.h"
#include "app/screens/settings_screen.h"
#include "app/screens/splash_screen.h"

#include <QButtonGroup>
#include <QCoroTask>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>

#include "app/hud/plain_text.h"
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

// Icons of the menu that the theme does not name.
namespace glyph {
// The values lie in the Unicode private use area, so one char16_t holds each, and they show as
// symbols only in the font that theme::iconFont() gives.
constexpr char16_t tune = 0xe429;
constexpr char16_t crown = 0xe7af;        // workspace_premium
constexpr char16_t hourglass = 0xe88b;
constexpr char16_t timeline = 0xe922;
constexpr char16_t trophy = 0xea23;
constexpr char16_t flame = 0xef55;        // local_fire_department
constexpr char16_t smile = 0xe813;
constexpr char16_t medal = 0xea3f;        // military_tech
constexpr char16_t personOutline = 0xe7ff;
} // namespace glyph

// Written as 0xAARRGGBB with full alpha. hex() turns kGold into "#ffd54f" for the style sheets.
constexpr QRgb kGold = 0xFFFFD54F;
constexpr QRgb kGrey = 0xFF9E9E9E;
constexpr QRgb kBlue = 0xFF64B5F6;
constexpr QRgb kSalmon = 0xFFFF8A80;
constexpr QRgb kDeepOrange = 0xFFFF5722;

// Holds a dash outside ASCII, so it has to be read with fromUtf8(), as _saveFailed() does;
// fromLatin1() would show the dash as several wrong characters.
const char *const kSaveFailed = "Couldn't save — please try again";

// Drops the alpha byte: a translucent colour passed through here comes out opaque.
QString hex(QRgb c) { return QColor::fromRgba(c).name(QColor::HexRgb); }

// The font is set once here, so _refresh() can swap a symbol later with setText() alone. Mouse
// events pass through the label, which lets an icon inside a button, such as the solo panel's
// header, leave the click to that button.
QLabel *iconLabel(char16_t icon, int px, QRgb color, QWidget *parent)
{
    auto *l = new QLabel(theme::iconText(icon), parent);
    l->setFont(theme::iconFont(px));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hex(color)));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// Draws one symbol into a pixmap of twice the size and marks it with a pixel ratio of 2, so it
// stays sharp on dense screens. Painting still uses logical units: for px = 16 the pixmap is 32x32
// pixels and the symbol is centred in a 16x16 rectangle.
QIcon glyphIcon(char16_t icon, int px, QColor color)
{
    QPixmap pm(px * 2, px * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(theme::iconFont(px));
    p.setPen(color);
    p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, theme::iconText(icon));
    return QIcon(pm);
}

// An empty text is fine: labels whose content depends on the menu's state start empty and are
// filled by _refresh() or by the code that made them.
QLabel *text(const QString &t, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(parent);
    setPlainText(l, t); // the account card shows a name the player's profile holds
    l->setStyleSheet(style);
    return l;
}

// A row of chips that wraps onto further rows, each row centred.
class FlowLayout : public QLayout {
public:
    // No margins of its own, so arrange() can use the whole rectangle it is given.
    explicit FlowLayout(QWidget *parent, int spacing)
        : QLayout(parent)
        , m_spacing(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // A layout owns its items. takeAt(0) hands them over one by one and returns null once the list
    // is empty, which ends the loop. The widgets behind the items belong to their parent widget
    // and are not deleted here.
    ~FlowLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how Qt's walk over a layout finds its
    // end.
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    // Gives up ownership of the item to the caller; null for an index out of range, as QLayout
    // requires.
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    // Tells the parent layout that the height depends on the width, so it asks heightForWidth()
    // instead of relying on the size hint, which covers one chip.
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange(): it measures the rows for this width and moves nothing, so it can be
    // called at any time during layout.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // The same as the minimum on purpose of the width-based height: the real height comes from
    // heightForWidth().
    QSize sizeHint() const override { return minimumSize(); }
    // The largest width and the largest height among the items, so the widest chip fits on a row
    // of its own. It makes no statement about the number of rows.
    QSize minimumSize() const override
    {
        QSize s;
        for (const QLayoutItem *item : m_items)
            s = s.expandedTo(item->minimumSize());
        return s;
    }

private:
    // Breaks the items into rows from left to right and returns the total height; with `apply` it
    // also places them. Measuring and placing share this code so that the height promised to the
    // parent is the height used. Example with width 300, spacing 8 and chips 100, 120 and 90 wide,
    // 30 high: the first row takes 100 + 8 + 120 = 228, the third chip would reach 326 and wraps,
    // and the result is 30 + 8 + 30 = 68.
    int arrange(const QRect &rect, bool apply) const
    {
        int y = rect.y();
        // i is the first item of the current row and j, below, ends one past its last.
        int i = 0;
        while (i < m_items.size()) {
            // Gather one row.
            int rowWidth = 0;
            int rowHeight = 0;
            int j = i;
            while (j < m_items.size()) {
                const QSize s = m_items[j]->sizeHint();
                const int next = rowWidth + (j > i ? m_spacing : 0) + s.width();
                // The j > i part lets the first item of a row stay even when it is wider than the
                // rectangle. Without it such an item would give an empty row, i would not advance
                // and the outer loop would not end.
                if (j > i && next > rect.width())
                    break;
                rowWidth = next;
                rowHeight = std::max(rowHeight, s.height());
                ++j;
            }
            if (apply) {
                // Half of the free width goes to the left of the row: 228 used of 300 starts at
                // 36. The max() keeps a row that is too wide at the left edge instead of starting
                // outside it.
                int x = rect.x() + std::max(0, (rect.width() - rowWidth) / 2);
                for (int k = i; k < j; ++k) {
                    const QSize s = m_items[k]->sizeHint();
                    m_items[k]->setGeometry(QRect(QPoint(x, y), s));
                    x += s.width() + m_spacing;
                }
            }
            y += rowHeight + m_spacing;
            i = j;
        }
        // The loop adds a spacing after every row, so the last one is taken off again. With no
        // items this would be minus one spacing, hence the max().
        return std::max(0, y - rect.y() - m_spacing);
    }

    // Owned by the layout from addItem() until takeAt() or the destructor.
    QList<QLayoutItem *> m_items;
    // Pixels between neighbours in a row and also between rows.
    int m_spacing;
};

// Draws the logo at a fixed height. The width is computed from logoAspect(), so the picture is not
// stretched when it fills the widget's rectangle.
class LogoView : public QWidget {
public:
    explicit LogoView(int height, QWidget *parent)
        : QWidget(parent)
    {
        // Rounded rather than cut off, so the width is at most half a pixel away from the exact
        // ratio.
        setFixedSize(int(std::lround(height * logoAspect())), height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintLogo(p, rect());
    }
};

// One setting of the solo panel: title, value in bold, something on the right, something below.
struct SettingRow {
    // The whole row, to be added to the panel.
    QWidget *widget;
    // The bold label, a child of `widget`; the menu keeps the pointer to update the text.
    QLabel *value;
};

// Either of `trailing` and `below` may be null and is then left out. Both end up as children of
// the new row, whatever parent they came with, because the layout takes them over. The value label
// starts empty; _refresh() fills it.
SettingRow settingRow(const QString &title, QWidget *trailing, QWidget *below, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(text(title, QStringLiteral("color: #B0B6C0; font-size: 14px;"), w));
    auto *value = text(QString(), QStringLiteral("color: #FFFFFF; font-size: 14px; font-weight: 700;"), w);
    row->addWidget(value);
    row->addStretch();
    if (trailing)
        row->addWidget(trailing);
    column->addLayout(row);
    if (below)
        column->addWidget(below);
    return {w, value};
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.08);"));
    return line;
}

// The handle is 18 px high on a groove of 4 px, so a margin of -(18 - 4) / 2 = -7 px centres it,
// and a radius of 9 px makes it round. Changing one of these sizes means changing the others. The
// same colour fills the handle and the part of the groove before it.
QString sliderStyle(QRgb color)
{
    return QStringLiteral(
               "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,0.14); border-radius: 2px; }"
               "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
               "QSlider::handle:horizontal { background: %1; width: 18px; height: 18px; margin: -7px 0;"
               " border-radius: 9px; }")
        .arg(hex(color));
}

// "Small" … "Huge" for the slider position of a board size.
QString sizeLabel(int index)
{
    // The index is not checked here: it has to be a position in kHexMapSizes. The map slider's
    // range and the test in _loadPrefs() keep m_mapSize within 0 to 3. The length is passed on
    // below because a string_view need not end in a zero.
    const std::string_view text = label(kHexMapSizes[std::size_t(index)]);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

// --- tables and rules -------------------------------------------------------------------------

const std::array<MenuMode, 6> &menuModes()
{
    // Static, so the references that menuMode() returns stay valid for the whole run. The order
    // here is the order of the chips in the solo panel, and the first entry doubles as
    // menuMode()'s fallback. Labels and descriptions are UTF-8; some contain a dash outside ASCII.
    static const std::array<MenuMode, 6> modes{{
        {GameMode::conquest, "Conquest", theme::icon::shield,
         "Conquer the entire map to win. Death costs you a short respawn."},
        {GameMode::elimination, "Elimination", theme::icon::favorite,
         "One life only — get killed and you are out for good."},
        {GameMode::captureFlag, "Capture the Flag", theme::icon::flag, "Capture your rivals' flags to knock them out."},
        {GameMode::floorIsLava, "Floor is Lava", theme::icon::whatshot, "The arena burns inward. Stay on solid ground."},
        {GameMode::kingOfHill, "King of the Hill", glyph::crown, "Own the whole crown in the centre and hold it to win."},
        {GameMode::nomad, "Nomad", theme::icon::bolt, "No land, short trail — pure combat. First to the kills wins."},
    }};
    return modes;
}

// A linear search over six entries. A mode that is not in the table gets the first entry,
// Conquest, so callers need no check for a missing one.
const MenuMode &menuMode(GameMode mode)
{
    for (const MenuMode &m : menuModes()) {
        if (m.mode == mode)
            return m;
    }
    return menuModes().front();
}

// The reverse of name(), used for the stored "game_mode". Comparison is exact, including case; an
// unknown text gives nullopt, and _loadPrefs() then keeps the mode it had.
std::optional<GameMode> modeByName(const QString &n)
{
    for (GameMode m : kGameModes) {
        if (QString::fromLatin1(name(m)) == n)
            return m;
    }
    return std::nullopt;
}

// Works like modeByName(), for the stored "bot_difficulty".
std::optional<BotDifficulty> difficultyByName(const QString &n)
{
    for (BotDifficulty d : kBotDifficulties) {
        if (QString::fromLatin1(name(d)) == n)
            return d;
    }
    return std::nullopt;
}

// Picks the first usable name: the menu name without surrounding blanks, then the guest name, then
// "Player". A menu name of only blanks counts as empty, so "  " with guest name "Fox7" gives
// "Fox7". The result is therefore not empty.
QString guestCardName(const QString &menuName, const QString &guestName)
{
    const QString trimmed = menuName.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (!guestName.isEmpty())
        return guestName;
    return QStringLiteral("Player");
}

// A signed-in player appears under the account's name exactly as it is; the fallbacks apply to
// guests only.
QString soloPlayerName(bool signedIn, const QString &accountName, const QString &menuName, const QString &guestName)
{
    return signedIn ? accountName : guestCardName(menuName, guestName);
}

// --- construction -----------------------------------------------------------------------------

MainMenu::Routes MainMenu::defaultRoutes()
{
    // `online` is not set here, and _buildActions() disables PLAY ONLINE for an empty route.
    // Whoever wants online play has to fill it in before the menu is constructed, since the
    // buttons are set up at that point.
    Routes routes;
    routes.solo = [](const GameScreenConfig &config) { return new GameScreen(config); };
    routes.leaderboard = [](Account &account, std::optional<QString> name) {
        return new LeaderboardScreen(account, std::move(name));
    };
    routes.settings = [](Account &account, bool boostInventory, bool directionPad) {
        return new SettingsScreen(account, boostInventory, directionPad);
    };
    // The account card's "Sign in": the sign-in dialog over the menu (_showAuthDialog).
    routes.signIn = [](QWidget *menu, Account &account) { showAuthDialog(menu, account); };
    // Online play joins as its screen arrives.
    return routes;
}

// The order of the steps matters. The account has to exist before _build(), whose refresh reads it
// for the card. The widgets have to exist before _loadPrefs(), which ends by writing into them.
// The signal is connected before restore() starts, so a change made by a restore that finishes at
// once is not missed. A null `account` gives the menu one of its own.
MainMenu::MainMenu(QWidget *parent, Routes routes, std::unique_ptr<Account> account)
    : QWidget(parent)
    , m_routes(std::move(routes))
    , m_account(account ? std::move(account) : std::make_unique<Account>())
{
    setObjectName(QStringLiteral("mainMenu"));
    _build();
    _loadPrefs();
    connect(m_account.get(), &Account::changed, this, &MainMenu::_onAccountChanged);
    // Brings back a saved session in the background; the card follows when it changes.
    QCoro::connect(m_account->restore(), this, [] {});
}

// Members are destroyed before the QObject part of this object would cut its connections.
// Disconnecting first keeps a changed signal sent during the account's own destruction from
// running _onAccountChanged() on a half-destroyed menu.
MainMenu::~MainMenu()
{
    disconnect(m_account.get(), nullptr, this, nullptr);
}

// Creates every widget once. Children stack in the order they are made: background, scroll area,
// settings button. The scroll area, its viewport and its content are made transparent so the
// background shows through them.
void MainMenu::_build()
{
    m_background = new MenuBackground(this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("menuScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, #menuContent { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("menuContent"));
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    // The scroll area takes ownership of the content, which was made without a parent.
    m_scroll->setWidget(m_content);

    // Set on the menu itself, so it reaches the children made later. The how-to, the account card
    // and the solo panel share the object name "menuCard" and so get the same frame from this one
    // rule.
    setStyleSheet(QStringLiteral(
        "#menuCard { background: rgba(14,18,26,0.84); border: 1px solid rgba(255,255,255,0.09);"
        " border-radius: 14px; }"
        "QLabel { background: transparent; }"
        "QToolTip { color: #ECEFF1; background: #252933; border: 1px solid #3A3F4B; }"));

    m_branding = _buildBranding();
    m_howTo = _buildHowToPlay();
    m_accountCard = qobject_cast<QFrame *>(_buildAccountCard());
    m_actions = _buildActions();

    m_settingsButton = new QToolButton(this);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setFont(theme::iconFont(26));
    m_settingsButton->setText(theme::iconText(theme::icon::settings));
    m_settingsButton->setAutoRaise(true);
    m_settingsButton->setCursor(Qt::PointingHandCursor);
    // A square of 44 px with a radius of 22 px in the style gives a circle.
    m_settingsButton->setFixedSize(44, 44);
    m_settingsButton->setStyleSheet(QStringLiteral(
        "QToolButton { color: #ECEFF1; border-radius: 22px; background: rgba(255,255,255,0.06); }"
        "QToolButton:hover { background: rgba(255,255,255,0.14); }"
        "QToolButton:disabled { color: #5A606A; }"));
    connect(m_settingsButton, &QToolButton::clicked, this, &MainMenu::_openSettings);
    // Handles an empty route as the other buttons do: disabled, with a tooltip that says why.
    if (m_routes.settings) {
        m_settingsButton->setToolTip(QStringLiteral("Settings"));
    } else {
        m_settingsButton->setEnabled(false);
        m_settingsButton->setToolTip(QStringLiteral("Settings are not available yet"));
    }

    m_built = true;
    // First gives the blocks their places, then fills them. _refresh() touches widgets from all
    // the builders above, so it cannot move ahead of them.
    _relayout();
    _refresh();
}

QWidget *MainMenu::_buildBranding()
{
    auto *w = new QWidget(m_content);
    w->setObjectName(QStringLiteral("branding"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new LogoView(96, w), 0, Qt::AlignHCenter);
    auto *title = text(QStringLiteral("TESSALOR"),
                       QStringLiteral("color: #FFFFFF; font-size: 48px; font-weight: 900; letter-spacing: 6px;"), w);
    title->setObjectName(QStringLiteral("brandTitle"));
    // With no offset the shadow lies evenly around the letters and looks like a glow. The label
    // owns the effect after setGraphicsEffect().
    auto *glowEffect = new QGraphicsDropShadowEffect(title);
    glowEffect->setColor(QColor::fromRgba(0xCCFF5252));
    glowEffect->setBlurRadius(28);
    glowEffect->setOffset(0, 0);
    title->setGraphicsEffect(glowEffect);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *tagline = text(QStringLiteral("arena · io"),
                         QStringLiteral("color: #B0B6C0; font-size: 16px; letter-spacing: 3px;"), w);
    tagline->setObjectName(QStringLiteral("brandTagline"));
    column->addWidget(tagline, 0, Qt::AlignHCenter);
    return w;
}

QWidget *MainMenu::_buildHowToPlay()
{
    auto *box = new QFrame(m_content);
    box->setObjectName(QStringLiteral("menuCard"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(8);
    column->addWidget(text(QStringLiteral("How to play"),
                           QStringLiteral("color: #FFFFFF; font-size: 16px; font-weight: 700;"), box));
    static const QStringList lines{
        QStringLiteral("• Drag in any direction to steer your hex."),
        QStringLiteral("• Leave your territory to draw a tail, return to your base to capture everything you enclosed."),
        QStringLiteral("• Cut another player's tail to kill them (their tail got crossed)."),
        QStringLiteral("• Crossing your own tail is safe; the map edges are walls."),
        QStringLiteral("• Grab ⚡ boosters for 15s of speed. Two kills in 3s = 7.5s boost."),
        QStringLiteral("• Elimination: rivals are eliminated when there's no room to respawn. Last one standing wins."),
        QStringLiteral("• Capture the Flag: each player has a flag 🚩 at their base. Reach an enemy flag to eliminate them."),
    };
    auto *body = text(lines.join(QLatin1Char('\n')), QStringLiteral("color: #B0B6C0; font-size: 13px;"), box);
    body->setObjectName(QStringLiteral("howToPlayText"));
    body->setWordWrap(true);
    column->addWidget(body);
    return box;
}

// Makes just the frame and an empty row; _refreshAccountCard() fills it and does so again at every
// change. That method casts this layout to QHBoxLayout, so the type must not change on one side
// alone.
QWidget *MainMenu::_buildAccountCard()
{
    auto *card = new QFrame(m_content);
    card->setObjectName(QStringLiteral("menuCard"));
    // The object name is shared with other cards, so this property is what tells the account card
    // from them.
    card->setProperty("accountCard", true);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    return card;
}

// Stacks the folding solo panel above the three main buttons. The panel starts closed.
QWidget *MainMenu::_buildActions()
{
    auto *w = new QWidget(m_content);
    w->setObjectName(QStringLiteral("actions"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // A wrapper whose maximum height is animated. The panel inside sits at the top, so the wrapper
    // uncovers it downwards as it grows.
    m_panelClip = new QWidget(w);
    auto *clipLayout = new QVBoxLayout(m_panelClip);
    clipLayout->setContentsMargins(0, 0, 0, 0);
    m_panel = _buildSoloPanel();
    m_panel->setParent(m_panelClip);
    clipLayout->addWidget(m_panel, 0, Qt::AlignTop);
    // Zero height and hidden: hiding also takes the wrapper out of the column, so no spacing
    // remains above the first button.
    m_panelClip->setMaximumHeight(0);
    m_panelClip->hide();
    column->addWidget(m_panelClip);
    m_panelAnimation = new QVariantAnimation(this);
    m_panelAnimation->setDuration(kPanelAnimationMs);
    m_panelAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_panelAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_panelClip->setMaximumHeight(v.toInt()); });
    // After opening, the height limit is lifted so the panel can take the height it needs later
    // on. After closing, the wrapper is hidden, which also takes its controls out of keyboard
    // focus.
    connect(m_panelAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_soloOpen)
            m_panelClip->hide();
        else
            m_panelClip->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    // Gives the main buttons their common size and font; colours, icons and borders are set per
    // button. A button fills the column's width and keeps its own height.
    auto makeButton = [w](const QString &name, const QString &label) {
        auto *b = new HexButton(label, w);
        b->setObjectName(name);
        b->setMinimumHeight(52);
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont f = b->font();
        f.setBold(true);
        f.setPixelSize(16);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        b->setFont(f);
        return b;
    };

    m_soloButton = makeButton(QStringLiteral("soloButton"), QStringLiteral("SINGLE PLAYER"));
    m_soloButton->setFillColor(QColor::fromRgba(theme::kAccent));
    m_soloButton->setTextColor(Qt::white);
    m_soloButton->setBorder(HexagonButtonBorder(BorderSide{QColor::fromRgba(theme::kAccent), 1.5}));
    // One button with two jobs: the first click opens the panel, and setSoloOpen() changes the
    // text to START; a click while the panel is open starts the match with the settings shown.
    connect(m_soloButton, &QPushButton::clicked, this, [this] {
        if (m_soloOpen)
            _startSolo();
        else
            setSoloOpen(true);
    });
    column->addWidget(m_soloButton);

    m_onlineButton = makeButton(QStringLiteral("onlineButton"), QStringLiteral("PLAY ONLINE"));
    m_onlineButton->setIcon(theme::icon::public_);
    m_onlineButton->setFillColor(QColor(0, 0, 0, 90));
    m_onlineButton->setTextColor(Qt::white);
    m_onlineButton->setIconColor(QColor::fromRgba(theme::kAccent));
    m_onlineButton->setBorder(HexagonButtonBorder(BorderSide{QColor::fromRgba(theme::kAccent), 2}));
    // The counter goes up before the page is made, so it already has its new value while the route
    // runs.
    connect(m_onlineButton, &QPushButton::clicked, this, [this] {
        if (!m_routes.online)
            return;
        ++m_onlineSession;
        _push(m_routes.online(*m_account));
    });
    if (!m_routes.online) {
        m_onlineButton->setEnabled(false);
        m_onlineButton->setToolTip(QStringLiteral("Online play is not available yet"));
    }
    column->addWidget(m_onlineButton);

    m_leaderboardButton = makeButton(QStringLiteral("leaderboardButton"), QStringLiteral("LEADERBOARD"));
    m_leaderboardButton->setIcon(theme::icon::leaderboard);
    m_leaderboardButton->setFillColor(QColor(0, 0, 0, 90));
    m_leaderboardButton->setTextColor(Qt::white);
    m_leaderboardButton->setBorder(HexagonButtonBorder(BorderSide{QColor(Qt::white), 1.5}));
    connect(m_leaderboardButton, &QPushButton::clicked, this, [this] {
        if (!m_routes.leaderboard)
            return;
        // Stays empty for a guest, so the leaderboard gets a name only when there is an account
        // behind it.
        std::optional<QString> name;
        if (m_account->signedIn())
            name = m_account->displayName();
        _push(m_routes.leaderboard(*m_account, name));
    });
    if (!m_routes.leaderboard) {
        m_leaderboardButton->setEnabled(false);
        m_leaderboardButton->setToolTip(QStringLiteral("The leaderboard is not available yet"));
    }
    column->addWidget(m_leaderboardButton);
    return w;
}

// Builds a labelled slider for a double. QSlider knows only integers, so the positions 0 to
// `divisions` stand for evenly spaced values from `min` to `max`. `value` points at the member
// that holds the setting; the handlers keep that pointer, so it has to live as long as the slider.
// `key` is the preference it is stored under. The widget is returned without a parent and the
// caller must give it one.
QWidget *MainMenu::_slider(const QString &name, char16_t icon, QRgb color, const QString &title, double min,
                           double max, int divisions, double *value, const QString &key,
                           std::function<QString(double)> valueText)
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(2);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(icon, 18, color, w));
    header->addWidget(text(title, QStringLiteral("color: #B0B6C0; font-size: 13px;"), w));
    header->addStretch();
    auto *shown = text(QString(), QStringLiteral("color: #FFFFFF; font-size: 13px; font-weight: 700;"), w);
    // The value label can be found by the slider's name with "Value" at the end, for example
    // "lavaSliderValue".
    shown->setObjectName(name + QStringLiteral("Value"));
    header->addWidget(shown);
    column->addLayout(header);

    auto *slider = new QSlider(Qt::Horizontal, w);
    slider->setObjectName(name);
    slider->setRange(0, divisions);
    slider->setPageStep(1);
    slider->setStyleSheet(sliderStyle(color));
    slider->setCursor(Qt::PointingHandCursor);
    column->addWidget(slider);

    // Position to value. For "Hold to win" (15 to 180 in 11 steps) a step is 165 / 11 = 15, so
    // position 3 gives 15 + 165 * 3 / 11 = 60.
    auto toValue = [=](int index) { return min + (max - min) * index / divisions; };
    // Value to position, rounded to the nearest step. A stored hold time of 62 gives 47 / 165 * 11
    // = 3.13, so the handle goes to position 3 while the label still says 62s and the member keeps
    // 62 until the slider is moved.
    auto refresh = [=] {
        shown->setText(valueText(*value));
        // Without the block, setValue() would run the handler below, which would overwrite the
        // member with the rounded value and store it.
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround((*value - min) / (max - min) * divisions)));
    };
    // _refresh() runs these to bring all sliders in line with their members after preferences were
    // loaded.
    m_sliderRefreshers.push_back(refresh);
    // Runs for a drag as well as for keys and clicks. The member and the label follow at once in
    // each case; what differs is when the preference is written.
    connect(slider, &QSlider::valueChanged, this, [=, this](int index) {
        *value = toValue(index);
        shown->setText(valueText(*value));
        if (slider->isSliderDown()) {
            // The drag label: the value next to the handle while it moves.
            const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, nullptr, QStyle::SC_SliderHandle, slider);
            QToolTip::showText(slider->mapToGlobal(handle.center() - QPoint(0, 28)), valueText(*value), slider);
        } else {
            // A click or a key: the change is over at once.
            if (!_savePrefDouble(key, *value))
                _saveFailed();
        }
    });
    // A drag passes many positions, so the preference is written once, at its end.
    connect(slider, &QSlider::sliderReleased, this, [=, this] {
        QToolTip::hideText();
        if (!_savePrefDouble(key, *value))
            _saveFailed();
    });
    refresh();
    return w;
}

// Builds the panel from top to bottom: header, bots, map size, mode, league. It is created without
// a parent; _buildActions() puts it into the folding wrapper. The handlers connected here use
// members that are assigned further down, which works because no slider or button changes before
// the panel is complete.
QWidget *MainMenu::_buildSoloPanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("menuCard"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 6, 16, 10);
    column->setSpacing(0);

    // Header: closes the panel.
    auto *header = new QPushButton(panel);
    header->setObjectName(QStringLiteral("soloHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setMinimumHeight(44);
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(iconLabel(glyph::tune, 20, theme::kAccent, header));
    auto *headerText = text(QStringLiteral("SINGLE PLAYER"),
                            QStringLiteral("color: #FFFFFF; font-size: 14px; font-weight: 800; letter-spacing: 1px;"),
                            header);
    // The labels lie on top of the button, and without this a click on the text would not reach
    // it.
    headerText->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(headerText);
    headerRow->addStretch();
    headerRow->addWidget(iconLabel(theme::icon::expandLess, 24, 0xFFB0B6C0, header));
    connect(header, &QPushButton::clicked, this, [this] { setSoloOpen(false); });
    column->addWidget(header);
    column->addWidget(divider(panel));

    // 1. Bots.
    auto roundButton = [panel](const QString &name, char16_t icon, const QString &tip) {
        auto *b = new QToolButton(panel);
        b->setObjectName(name);
        b->setFont(theme::iconFont(20));
        b->setText(theme::iconText(icon));
        b->setToolTip(tip);
        b->setFixedSize(34, 34);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral(
            "QToolButton { color: #FFFFFF; background: rgba(255,255,255,0.08); border: 1px solid rgba(255,255,255,0.16);"
            " border-radius: 17px; }"
            "QToolButton:hover { background: rgba(255,82,82,0.35); }"));
        return b;
    };
    auto *botButtons = new QWidget(panel);
    auto *botRow = new QHBoxLayout(botButtons);
    botRow->setContentsMargins(0, 0, 0, 0);
    botRow->setSpacing(8);
    auto *minus = roundButton(QStringLiteral("botsMinus"), theme::icon::remove, QStringLiteral("Fewer bots"));
    auto *plus = roundButton(QStringLiteral("botsPlus"), theme::icon::add, QStringLiteral("More bots"));
    botRow->addWidget(minus);
    botRow->addWidget(plus);
    // The handlers just ask for one more or one less; _setBots() keeps the number in range, so the
    // buttons need no limits of their own.
    connect(minus, &QToolButton::clicked, this, [this] { _setBots(m_botCount - 1); });
    connect(plus, &QToolButton::clicked, this, [this] { _setBots(m_botCount + 1); });
    const SettingRow bots = settingRow(QStringLiteral("Bots"), botButtons, nullptr, panel);
    m_botsValue = bots.value;
    m_botsValue->setObjectName(QStringLiteral("botsValue"));
    column->addWidget(bots.widget);
    column->addWidget(divider(panel));

    // 2. Map size: the label follows the drag, the choice is written on release.
    m_mapSlider = new QSlider(Qt::Horizontal, panel);
    m_mapSlider->setObjectName(QStringLiteral("mapSlider"));
    // The positions are indexes into kHexMapSizes. _loadPrefs() accepts the same range, so both
    // have to change together.
    m_mapSlider->setRange(0, 3);
    m_mapSlider->setPageStep(1);
    m_mapSlider->setStyleSheet(sliderStyle(theme::kAccent));
    m_mapSlider->setCursor(Qt::PointingHandCursor);
    // Follows the same scheme as _slider(): the member and the label change at once, while the
    // preference waits for the release during a drag.
    connect(m_mapSlider, &QSlider::valueChanged, this, [this](int v) {
        m_mapSize = v;
        m_mapValue->setText(sizeLabel(v));
        if (m_mapSlider->isSliderDown()) {
            const QRect handle = m_mapSlider->style()->subControlRect(QStyle::CC_Slider, nullptr,
                                                                      QStyle::SC_SliderHandle, m_mapSlider);
            QToolTip::showText(m_mapSlider->mapToGlobal(handle.center() - QPoint(0, 28)), m_mapValue->text(), m_mapSlider);
        } else if (!_savePrefInt(QStringLiteral("map_size"), v)) {
            _saveFailed();
        }
    });
    connect(m_mapSlider, &QSlider::sliderReleased, this, [this] {
        QToolTip::hideText();
        if (!_savePrefInt(QStringLiteral("map_size"), m_mapSlider->value()))
            _saveFailed();
    });
    const SettingRow map = settingRow(QStringLiteral("Map size"), iconLabel(theme::icon::map, 22, 0xFFB0B6C0, panel),
                                      m_mapSlider, panel);
    m_mapValue = map.value;
    m_mapValue->setObjectName(QStringLiteral("mapValue"));
    column->addWidget(map.widget);
    column->addWidget(divider(panel));

    // 3. Mode: chips, the description, then what the mode lets you tune.
    auto *modeBelow = new QWidget(panel);
    auto *modeColumn = new QVBoxLayout(modeBelow);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(8);
    auto *chips = new QWidget(modeBelow);
    auto *flow = new FlowLayout(chips, 8);
    m_modeChips = new QButtonGroup(this);
    // Checking one chip unchecks the one before, so _refresh() has to check just the chip of the
    // current mode.
    m_modeChips->setExclusive(true);
    for (const MenuMode &m : menuModes()) {
        auto *chip = new QPushButton(QString::fromUtf8(m.label), chips);
        chip->setObjectName(QStringLiteral("modeChip_") + QString::fromLatin1(name(m.mode)));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setIcon(glyphIcon(m.icon, 16, Qt::white));
        chip->setIconSize(QSize(16, 16));
        chip->setStyleSheet(QStringLiteral(
            "QPushButton { color: #ECEFF1; background: transparent; border: 1px solid rgba(255,255,255,0.28);"
            " border-radius: 15px; padding: 5px 12px; font-size: 13px; }"
            "QPushButton:hover { border-color: #FF5252; }"
            "QPushButton:checked { background: #FF5252; border-color: #FF5252; color: #FFFFFF; }"));
        flow->addWidget(chip);
        // The mode's number serves as the button's id. The handler below turns the id back into a
        // GameMode, and _refresh() looks the chip up by it.
        m_modeChips->addButton(chip, int(m.mode));
    }
    // idClicked comes from clicks and not from setChecked(), so _refresh() can check a chip
    // without starting _setMode() again.
    connect(m_modeChips, &QButtonGroup::idClicked, this, [this](int id) { _setMode(GameMode(id)); });
    modeColumn->addWidget(chips);
    m_modeDescription = text(QString(), QStringLiteral("color: #9AA0AA; font-size: 12px;"), modeBelow);
    m_modeDescription->setObjectName(QStringLiteral("modeDescription"));
    m_modeDescription->setWordWrap(true);
    m_modeDescription->setAlignment(Qt::AlignHCenter);
    modeColumn->addWidget(m_modeDescription);

    auto secondsText = [](double v) { return QString::number(std::lround(v)) + QLatin1Char('s'); };
    auto countText = [](double v) { return QString::number(std::lround(v)); };

    // The settings for particular modes follow in three groups. All are built once and stay alive;
    // _refreshModeExtras() shows the one that fits the mode, so values survive a change of mode.
    m_hillExtras = new QWidget(modeBelow);
    auto *hill = new QVBoxLayout(m_hillExtras);
    hill->setContentsMargins(0, 0, 0, 0);
    // Steps of 15 seconds: 165 seconds over 11 steps.
    QWidget *hold = _slider(QStringLiteral("hillHoldSlider"), glyph::crown, kGold, QStringLiteral("Hold to win"), 15, 180,
                            11, &m_hillHoldSeconds, QStringLiteral("hill_hold"), secondsText);
    // Steps of 5 seconds, starting at 0 for no grace period.
    QWidget *grace = _slider(QStringLiteral("hillGraceSlider"), glyph::hourglass, kGrey, QStringLiteral("Grace period"),
                             0, 60, 12, &m_hillGraceSeconds, QStringLiteral("hill_grace"), secondsText);
    hold->setParent(m_hillExtras);
    grace->setParent(m_hillExtras);
    hill->addWidget(hold);
    hill->addWidget(grace);
    modeColumn->addWidget(m_hillExtras);

    m_nomadExtras = new QWidget(modeBelow);
    auto *nomad = new QVBoxLayout(m_nomadExtras);
    nomad->setContentsMargins(0, 0, 0, 0);
    // Steps of 2, from 4 to 30. The member is a double because _slider() works on doubles;
    // soloConfig() rounds it to an int.
    QWidget *tail = _slider(QStringLiteral("nomadTailSlider"), glyph::timeline, kBlue, QStringLiteral("Trail length"), 4,
                            30, 13, &m_nomadTailLength, QStringLiteral("nomad_tail"), countText);
    // Steps of 3, from 3 to 30.
    QWidget *kills = _slider(QStringLiteral("nomadKillsSlider"), glyph::trophy, kSalmon, QStringLiteral("Kills to win"),
                             3, 30, 9, &m_nomadKillTarget, QStringLiteral("nomad_kills"), countText);
    tail->setParent(m_nomadExtras);
    kills->setParent(m_nomadExtras);
    nomad->addWidget(tail);
    nomad->addWidget(kills);
    modeColumn->addWidget(m_nomadExtras);

    // Stored as a share from 0 to 1 and shown as a percentage: position 5 of 10 is 0.5 and reads
    // 50%. soloConfig() scales the share to the speed used in the match.
    m_lavaExtras = _slider(QStringLiteral("lavaSlider"), glyph::flame, kDeepOrange, QStringLiteral("Lava speed"), 0, 1, 10,
                           &m_lavaSpeed, QStringLiteral("lava_speed"),
                           [](double v) { return QString::number(std::lround(v * 100)) + QLatin1Char('%'); });
    m_lavaExtras->setParent(modeBelow);
    modeColumn->addWidget(m_lavaExtras);

    m_modeIcon = iconLabel(theme::icon::shield, 22, 0xFFB0B6C0, panel);
    const SettingRow mode = settingRow(QStringLiteral("Mode"), m_modeIcon, modeBelow, panel);
    m_modeValue = mode.value;
    m_modeValue->setObjectName(QStringLiteral("modeValue"));
    column->addWidget(mode.widget);
    column->addWidget(divider(panel));

    // 4. League.
    auto *segments = new QWidget(panel);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_league = new QButtonGroup(this);
    m_league->setExclusive(true);
    const std::array<std::pair<BotDifficulty, const char *>, 3> leagues{
        {{BotDifficulty::novice, "Novice"}, {BotDifficulty::seasoned, "Seasoned"}, {BotDifficulty::elite, "Elite"}}};
    for (std::size_t i = 0; i < leagues.size(); ++i) {
        const auto [difficulty, label] = leagues[i];
        auto *b = new QPushButton(QString::fromLatin1(label), segments);
        b->setObjectName(QStringLiteral("league_") + QString::fromLatin1(name(difficulty)));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(34);
        // Just the outer corners are rounded, by half of the minimum height of 34, so the three
        // buttons read as one pill. The indexes 0 and 2 are the ends of a list of three; a fourth
        // league would need another test here.
        const QString radius = i == 0 ? QStringLiteral("border-top-left-radius: 17px; border-bottom-left-radius: 17px;")
                               : i == 2 ? QStringLiteral("border-top-right-radius: 17px; border-bottom-right-radius: 17px;")
                                        : QString();
        b->setStyleSheet(QStringLiteral("QPushButton { color: #ECEFF1; background: transparent; border: 1px solid "
                                        "rgba(255,255,255,0.28); %1 font-size: 13px; padding: 0 10px; }"
                                        "QPushButton:checked { background: rgba(255,82,82,0.85); border-color: #FF5252;"
                                        " font-weight: 700; }")
                             .arg(radius));
        // Equal stretch gives the three segments the same share of the width.
        segmentRow->addWidget(b, 1);
        m_league->addButton(b, int(difficulty));
    }
    // As with the mode chips, the id is the enum's number and comes from clicks alone.
    connect(m_league, &QButtonGroup::idClicked, this, [this](int id) { _setDifficulty(BotDifficulty(id)); });
    m_leagueIcon = iconLabel(glyph::smile, 22, 0xFFB0B6C0, panel);
    const SettingRow league = settingRow(QStringLiteral("League"), m_leagueIcon, segments, panel);
    column->addWidget(league.widget);
    return panel;
}

// --- layout -----------------------------------------------------------------------------------

void MainMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_scroll->setGeometry(rect());
    // Keeps 14 px from the top and right edges: at a width of 1000 the button's left edge is at
    // 1000 - 44 - 14 = 942.
    m_settingsButton->move(width() - m_settingsButton->width() - 14, 14);
    // Keeps the button above the scroll area, which covers the whole menu and would otherwise take
    // its clicks.
    m_settingsButton->raise();
    _relayout();
}

// Arranges the four blocks in two columns or in one. The blocks themselves are kept and moved; the
// column widgets around them are thrown away and made anew. It runs at every resize but does work
// only when the arrangement changes.
void MainMenu::_relayout()
{
    // Both limits must be met, so a wide but low window gets the single, scrolling column.
    const bool wide = width() >= kWideMinWidth && height() >= kWideMinHeight;
    // On the first call there is no layout yet, and m_wide says nothing about the screen, so the
    // work is done whatever its value.
    if (m_content->layout() && wide == m_wide)
        return;
    m_wide = wide;
    // The blocks have to leave their old columns before those are deleted below; a column would
    // otherwise delete the blocks inside it with itself, and the members would point at nothing.
    const std::array<QWidget *, 4> blocks{m_branding, m_howTo, m_accountCard, m_actions};
    for (QWidget *w : blocks)
        w->setParent(m_content);
    // A widget takes a new layout only after the old one is gone. On the first call this deletes
    // null, which does nothing.
    delete m_content->layout();
    qDeleteAll(m_hosts);
    m_hosts.clear();

    // Makes a column widget with width limits, records it in m_hosts for the next change of
    // arrangement, and returns its layout. The widget is reached again through parentWidget().
    auto column = [this](int spacing, int minWidth, int maxWidth) {
        auto *host = new QWidget(m_content);
        host->setMinimumWidth(minWidth);
        host->setMaximumWidth(maxWidth);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        m_hosts.push_back(host);
        return layout;
    };
    auto *outer = new QHBoxLayout(m_content);
    if (wide) {
        // Branding above the how-to on the left; who is playing above the buttons on the right.
        outer->setContentsMargins(24, 64, 24, 24);
        outer->setSpacing(40);
        QVBoxLayout *left = column(20, 300, 440);
        left->addStretch();
        left->addWidget(m_branding);
        left->addWidget(m_howTo);
        left->addStretch();
        QVBoxLayout *right = column(16, 340, 420);
        right->addStretch();
        right->addWidget(m_accountCard);
        right->addWidget(m_actions);
        right->addStretch();
        outer->addStretch();
        outer->addWidget(left->parentWidget(), 1);
        outer->addWidget(right->parentWidget(), 1);
        outer->addStretch();
    } else {
        outer->setContentsMargins(16, 64, 16, 24);
        QVBoxLayout *single = column(16, 0, 460);
        // In one column the account card and the buttons come before the how-to, so playing needs
        // less scrolling.
        single->addWidget(m_branding);
        single->addWidget(m_accountCard);
        single->addWidget(m_actions);
        single->addWidget(m_howTo);
        single->addStretch();
        outer->addStretch();
        outer->addWidget(single->parentWidget(), 1);
        outer->addStretch();
    }
    // Widgets added to a parent that is already visible stay hidden until shown, and a change of
    // parent hides a widget as well, so both the columns and the blocks need show().
    for (QWidget *w : m_hosts)
        w->show();
    for (QWidget *w : blocks)
        w->show();
}

// --- refresh ----------------------------------------------------------------------------------

void MainMenu::_refresh()
{
    m_botsValue->setText(QString::number(m_botCount));
    {
        // Without the block, moving the slider would run its handler and store the map size again.
        // As the handler also sets the label, the label has to be set by hand just below.
        const QSignalBlocker block(m_mapSlider);
        m_mapSlider->setValue(m_mapSize);
    }
    m_mapValue->setText(sizeLabel(m_mapSize));
    const MenuMode &mode = menuMode(m_mode);
    m_modeValue->setText(QString::fromUtf8(mode.label));
    m_modeIcon->setText(theme::iconText(mode.icon));
    m_modeDescription->setText(QString::fromUtf8(mode.description));
    // The group is exclusive, so checking this chip clears the earlier one. A mode without a chip
    // leaves the choice as it is.
    if (QAbstractButton *chip = m_modeChips->button(int(m_mode)))
        chip->setChecked(true);
    if (QAbstractButton *segment = m_league->button(int(m_difficulty)))
        segment->setChecked(true);
    // Anything other than novice and seasoned gets the flame, which here means elite.
    const char16_t leagueIcon = m_difficulty == BotDifficulty::novice     ? glyph::smile
                                : m_difficulty == BotDifficulty::seasoned ? glyph::medal
                                                                          : glyph::flame;
    m_leagueIcon->setText(theme::iconText(leagueIcon));
    for (const auto &refresh : m_sliderRefreshers)
        refresh();
    _refreshModeExtras();
    m_soloButton->setText(m_soloOpen ? QStringLiteral("START") : QStringLiteral("SINGLE PLAYER"));
    m_soloButton->setIcon(m_soloOpen ? theme::icon::play : char16_t(0));
    _refreshAccountCard();
}

// Hiding a group also takes its height out of the panel's size hint, which _setMode() compares
// before and after. Modes without settings of their own show none of the three.
void MainMenu::_refreshModeExtras()
{
    m_hillExtras->setVisible(m_mode == GameMode::kingOfHill);
    m_nomadExtras->setVisible(m_mode == GameMode::nomad);
    m_lavaExtras->setVisible(m_mode == GameMode::floorIsLava);
}

void MainMenu::_refreshAccountCard()
{
    // The card's contents depend on who is playing; build them anew.
    QLayout *row = m_accountCard->layout();
    // takeAt() passes the item to this code, which must delete it; the widget is separate and is
    // removed on its own. Taking the widget out of the card at once means the old and the new
    // contents are not in it together, although the old one is deleted later.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The click that brought us here may come from this very widget: let it finish.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // The old button goes away with its row, and a signed-in player gets no new one, so the
    // pointer must not keep the old address.
    m_rerollButton = nullptr;

    const bool signedIn = m_account->signedIn();
    if (signedIn) {
        auto *avatar = new PlayerAvatar(m_account->avatarUrl(), m_account->displayName(), 17, m_accountCard);
        avatar->setObjectName(QStringLiteral("cardAvatar"));
        m_cardPicture = avatar;
    } else {
        auto *person = iconLabel(glyph::personOutline, 30, 0xFFB0B6C0, m_accountCard);
        person->setFixedSize(36, 36);
        person->setAlignment(Qt::AlignCenter);
        m_cardPicture = person;
    }
    row->addWidget(m_cardPicture);

    auto *texts = new QWidget(m_accountCard);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *firstLine = new QHBoxLayout;
    firstLine->setSpacing(4);
    const QString title = signedIn ? m_account->displayName()
                                   : QStringLiteral("Playing as guest (") + guestCardName(m_menuName, m_guestName) +
                                         QLatin1Char(')');
    m_cardTitle = text(QString(), QStringLiteral("color: #FFFFFF; font-size: 14px; font-weight: 700;"), texts);
    m_cardTitle->setObjectName(QStringLiteral("cardTitle"));
    m_cardTitle->setWordWrap(true);
    // The tooltip and the "fullText" property hold the whole title, because the label itself may
    // show a shortened one.
    m_cardTitle->setToolTip(plainToolTip(title));
    // At most two lines; a longer name is cut with an ellipsis.
    const QFontMetrics fm(m_cardTitle->font());
    // Two lines of 220 px give 440. A wider title is shortened to 420, so the loss at the line
    // break has 20 px to spare.
    m_cardTitle->setText(fm.horizontalAdvance(title) > 2 * 220 ? fm.elidedText(title, Qt::ElideRight, 2 * 220 - 20) : title);
    m_cardTitle->setMaximumHeight(2 * fm.lineSpacing() + 4);
    m_cardTitle->setProperty("fullText", title);
    firstLine->addWidget(m_cardTitle, 1);
    if (!signedIn) {
        m_rerollButton = new QToolButton(texts);
        m_rerollButton->setObjectName(QStringLiteral("rerollButton"));
        m_rerollButton->setFont(theme::iconFont(16));
        m_rerollButton->setText(theme::iconText(theme::icon::refresh));
        m_rerollButton->setToolTip(QStringLiteral("Another name"));
        m_rerollButton->setAutoRaise(true);
        m_rerollButton->setCursor(Qt::PointingHandCursor);
        m_rerollButton->setStyleSheet(QStringLiteral("QToolButton { color: #B0B6C0; border: none; }"
                                                     "QToolButton:hover { color: #FFFFFF; }"));
        connect(m_rerollButton, &QToolButton::clicked, this, &MainMenu::_rerollName);
        firstLine->addWidget(m_rerollButton, 0, Qt::AlignTop);
    }
    column->addLayout(firstLine);
    // An account with no address and one with an empty address are treated alike and read "Signed
    // in"; the optional is opened only after it has proved to hold some text.
    QString second;
    if (signedIn)
        second = m_account->email().value_or(QString()).isEmpty() ? QStringLiteral("Signed in") : *m_account->email();
    else
        second = QStringLiteral("Sign in to save stats, set name & compete");
    m_cardSubtitle = text(second, QStringLiteral("color: #9AA0AA; font-size: 12px;"), texts);
    m_cardSubtitle->setObjectName(QStringLiteral("cardSubtitle"));
    m_cardSubtitle->setWordWrap(true);
    column->addWidget(m_cardSubtitle);
    row->addWidget(texts);
    // Gives the spare width to the texts, which pushes the button to the right edge. The cast
    // depends on the layout type chosen in _buildAccountCard().
    static_cast<QHBoxLayout *>(row)->setStretchFactor(texts, 1);

    if (signedIn) {
        auto *signOut = new QPushButton(QStringLiteral("Sign out"), m_accountCard);
        signOut->setObjectName(QStringLiteral("signOutButton"));
        signOut->setFlat(true);
        signOut->setCursor(Qt::PointingHandCursor);
        signOut->setStyleSheet(QStringLiteral("QPushButton { color: #FF5252; border: none; font-weight: 600; padding: 6px; }"));
        // Starts the logout and returns at once. Nothing is redrawn here; the card is rebuilt when
        // the account reports a change.
        connect(signOut, &QPushButton::clicked, this, [this] { QCoro::connect(m_account->logout(), this, [] {}); });
        m_cardButton = signOut;
    } else {
        auto *signIn = new HexButton(QStringLiteral("Sign in"), m_accountCard);
        signIn->setObjectName(QStringLiteral("signInButton"));
        signIn->setFillColor(QColor(0, 0, 0, 0));
        signIn->setTextColor(Qt::white);
        signIn->setBorder(HexagonButtonBorder(BorderSide{QColor::fromRgba(theme::kAccent), 1.5}));
        signIn->setMinimumHeight(36);
        signIn->setCursor(Qt::PointingHandCursor);
        connect(signIn, &QPushButton::clicked, this, [this] {
            if (m_routes.signIn)
                m_routes.signIn(this, *m_account);
        });
        if (!m_routes.signIn) {
            signIn->setEnabled(false);
            signIn->setToolTip(QStringLiteral("Signing in is not available yet"));
        }
        m_cardButton = signIn;
    }
    row->addWidget(m_cardButton);
}

// --- state changes ----------------------------------------------------------------------------

void MainMenu::setSoloOpen(bool open)
{
    if (open == m_soloOpen)
        return;
    m_soloOpen = open;
    m_soloButton->setText(open ? QStringLiteral("START") : QStringLiteral("SINGLE PLAYER"));
    m_soloButton->setIcon(open ? theme::icon::play : char16_t(0));
    _animatePanel();
}

// Starts from the height the panel has at this moment, so a change of direction halfway does not
// jump: a panel that has closed to 180 of 400 px and is opened again runs from 180 to 400. It also
// serves an open panel whose content has changed height.
void MainMenu::_animatePanel()
{
    m_panelAnimation->stop();
    // The smaller of the two is taken because the limit is QWIDGETSIZE_MAX after a finished
    // opening, where the real height counts. A hidden wrapper starts from 0, whatever height it
    // had before.
    const int from = m_panelClip->isVisible() ? std::min(m_panelClip->height(), m_panelClip->maximumHeight()) : 0;
    const int to = m_soloOpen ? m_panel->sizeHint().height() : 0;
    // Set before show(), so the panel does not appear at full height for a moment before the
    // animation begins.
    m_panelClip->setMaximumHeight(from);
    m_panelClip->show();
    m_panelAnimation->setStartValue(from);
    m_panelAnimation->setEndValue(to);
    m_panelAnimation->start();
}

// Limits the number to 1 to 9: a click on minus at 1 leaves it at 1. The member changes before the
// preference is written, so the choice holds for this run even if storing it fails; the other
// setters work the same way.
void MainMenu::_setBots(int count)
{
    m_botCount = std::clamp(count, 1, 9);
    m_botsValue->setText(QString::number(m_botCount));
    if (!_savePrefInt(QStringLiteral("bots"), m_botCount))
        _saveFailed();
}

void MainMenu::_setMode(GameMode mode)
{
    m_mode = mode;
    if (!_savePref(QStringLiteral("game_mode"), QString::fromLatin1(name(mode))))
        _saveFailed();
    // Measured before _refresh() swaps the groups of settings. If the new mode needs a different
    // height, as when going from Conquest to Nomad with its two sliders, the open panel is
    // animated to it. A closed panel needs nothing, because opening measures again.
    const int before = m_panel->sizeHint().height();
    _refresh();
    if (m_soloOpen && m_panel->sizeHint().height() != before)
        _animatePanel();
}

void MainMenu::_setDifficulty(BotDifficulty difficulty)
{
    m_difficulty = difficulty;
    if (!_savePref(QStringLiteral("bot_difficulty"), QString::fromLatin1(name(difficulty))))
        _saveFailed();
    // Updates the checked segment and the icon beside the league's title.
    _refresh();
}

// True means the step back was used here, to close the solo panel; false leaves it to the caller.
bool MainMenu::handleBack()
{
    if (!m_soloOpen)
        return false;
    setSoloOpen(false);
    return true;
}

// --- preferences ------------------------------------------------------------------------------

void MainMenu::_loadPrefs()
{
    // The guest id first, so it is cached before any online connection needs it.
    localGuestId();
    m_guestName = localGuestName();
    // The guest name is just the starting point. A stored "online_name" replaces it below, and the
    // account's name replaces both once a player is signed in.
    if (m_menuName.trimmed().isEmpty())
        m_menuName = m_guestName;

    const Preferences prefs;
    // An empty stored name counts as none, so the guest name stays.
    if (const auto online = prefs.getString(QStringLiteral("online_name")); online && !online->isEmpty())
        m_menuName = *online;

    // Each setting keeps its present value when nothing is stored or when the stored text matches
    // no known name.
    if (const auto v = prefs.getString(QStringLiteral("game_mode")))
        m_mode = modeByName(*v).value_or(m_mode);
    if (const auto v = prefs.getString(QStringLiteral("bot_difficulty")))
        m_difficulty = difficultyByName(*v).value_or(m_difficulty);
    // An index out of range is ignored here rather than moved to the nearest one: a stored 7
    // leaves the map size as it was. This check is what lets sizeLabel() and soloConfig() use the
    // value as an index without testing it.
    if (const auto v = prefs.getInt(QStringLiteral("map_size")); v && *v >= 0 && *v <= 3)
        m_mapSize = int(*v);
    // Numbers out of range are moved to the nearest limit. The limits here repeat those given to
    // the sliders in _buildSoloPanel() and have to change with them.
    if (const auto v = prefs.getDouble(QStringLiteral("lava_speed")))
        m_lavaSpeed = std::clamp(*v, 0.0, 1.0);
    // Limited while still 64 bits wide and only then made an int, so a huge stored number becomes
    // 9 instead of whatever its lower bits say.
    if (const auto v = prefs.getInt(QStringLiteral("bots")))
        m_botCount = int(std::clamp<std::int64_t>(*v, 1, 9));
    if (const auto v = prefs.getBool(QStringLiteral("boost_inventory")))
        m_boostInventory = *v;
    if (const auto v = prefs.getBool(QStringLiteral("direction_pad")))
        m_directionPad = *v;
    // The same limits as the "Hold to win" slider; a value between two of its steps is accepted
    // and kept.
    if (const auto v = prefs.getDouble(QStringLiteral("hill_hold")))
        m_hillHoldSeconds = std::clamp(*v, 15.0, 180.0);
    if (const auto v = prefs.getDouble(QStringLiteral("hill_grace")))
        m_hillGraceSeconds = std::clamp(*v, 0.0, 60.0);
    if (const auto v = prefs.getDouble(QStringLiteral("nomad_tail")))
        m_nomadTailLength = std::clamp(*v, 4.0, 30.0);
    if (const auto v = prefs.getDouble(QStringLiteral("nomad_kills")))
        m_nomadKillTarget = std::clamp(*v, 3.0, 30.0);
    // Shows everything that was loaded. The sliders are set with their signals blocked, so loading
    // does not write the preferences back.
    _refresh();
}

// These return whether the value was stored. They show nothing themselves; the caller answers
// false with _saveFailed().
bool MainMenu::_savePref(const QString &key, const QString &value) { return Preferences().setString(key, value); }
bool MainMenu::_savePrefDouble(const QString &key, double value) { return Preferences().setDouble(key, value); }
bool MainMenu::_savePrefInt(const QString &key, int value) { return Preferences().setInt(key, value); }
bool MainMenu::_savePrefBool(const QString &key, bool value) { return Preferences().setBool(key, value); }

void MainMenu::_saveFailed() { showNotice(this, QString::fromUtf8(kSaveFailed)); }

// --- actions ----------------------------------------------------------------------------------

GameScreenConfig MainMenu::soloConfig() const
{
    GameScreenConfig c;
    c.botCount = m_botCount;
    c.mode = m_mode;
    c.difficulty = m_difficulty;
    c.boostInventory = m_boostInventory;
    c.directionPad = m_directionPad;
    // The slider's share times the top speed: 0 means no speed, 50% gives 0.13 and 100% gives
    // 0.26.
    c.lavaSpeed = m_lavaSpeed * 0.26;
    c.hillHoldSeconds = m_hillHoldSeconds;
    c.hillGraceSeconds = m_hillGraceSeconds;
    // The sliders work on doubles while the match wants whole numbers; rounding also covers a
    // stored value such as 7.6, which becomes 8.
    c.nomadTailLength = int(std::lround(m_nomadTailLength));
    c.nomadKillTarget = int(std::lround(m_nomadKillTarget));
    // Turns the chosen index into columns and rows. The index is valid because the slider and
    // _loadPrefs() both keep it within 0 to 3.
    const BoardSize size = boardSize(kHexMapSizes[std::size_t(m_mapSize)]);
    c.cols = int(size.cols);
    c.rows = int(size.rows);
    c.playerName = soloPlayerName(m_account->signedIn(), m_account->displayName(), m_menuName, m_guestName);
    return c;
}

// Without a route this does nothing, and the button stays as it is.
void MainMenu::_startSolo()
{
    if (m_routes.solo)
        _push(m_routes.solo(soloConfig()));
}

void MainMenu::_rerollName()
{
    const QString before = m_menuName.trimmed();
    // Read before the new name is drawn, because the test below has to compare with the guest name
    // used until now.
    const QString old = localGuestName();
    const QString fresh = rerollGuestName();
    m_guestName = fresh;
    // A name the player brought ("online_name", the account's) is left alone.
    if (before.isEmpty() || before == old)
        m_menuName = fresh;
    // Just the card depends on the name. If the menu name was a name of the player's own, the card
    // goes on showing it, since guestCardName() prefers it to the guest name.
    _refreshAccountCard();
}

void MainMenu::_openSettings()
{
    if (!m_routes.settings)
        return;
    // The page may close after the menu is gone, so the callback holds a guarded pointer, which
    // turns null with the menu, instead of a bare `this`.
    QPointer<MainMenu> self(this);
    _push(m_routes.settings(*m_account, m_boostInventory, m_directionPad), [self] {
        if (!self)
            return;
        // The two switches are read back from the stored preferences when the page closes. One
        // that is not stored keeps the value it had, and the next solo match picks both up through
        // soloConfig().
        const Preferences prefs;
        self->m_boostInventory = prefs.getBool(QStringLiteral("boost_inventory")).value_or(self->m_boostInventory);
        self->m_directionPad = prefs.getBool(QStringLiteral("direction_pad")).value_or(self->m_directionPad);
        self->_refresh();
    });
}

void MainMenu::_onAccountChanged()
{
    // Signing in replaces the menu name with the account's. Signing out does not bring the earlier
    // name back, so the guest card goes on with the name it has.
    if (m_account->signedIn())
        m_menuName = m_account->displayName();
    _refreshAccountCard();
}

// The common way to open a page. A route may return null, which is ignored. `onClosed` goes to the
// navigator together with the page.
void MainMenu::_push(QWidget *page, std::function<void()> onClosed)
{
    if (!page)
        return;
    if (Navigator *nav = Navigator::of(this)) {
        nav->push(page, std::move(onClosed));
        return;
    }
    // Not inside a navigator (a tool showing the menu alone): the page goes away with the menu.
    page->setParent(this, Qt::Window);
    page->show();
}

} // namespace tessalor
