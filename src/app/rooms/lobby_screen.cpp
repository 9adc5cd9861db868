/*
 * Shows the room a LobbyClient is in and turns clicks into calls on that client. The widgets are
 * built once in the constructor; from then on the client's changed signal runs _onChanged(), which
 * handles a closed room and a started match and otherwise lets _refresh() copy the client's state
 * into the widgets. The client holds the truth, and the controls merely mirror it. Handlers listen
 * to signals that a user's action raises, or the refresh blocks signals, so copying state in does
 * not send it back out. m_leaving and m_entered keep leaving the page and entering a match from
 * happening twice.
 */
#include "app/rooms/lobby_screen.h"

#include "app/hud/app_theme.h"
#include "sim/game_modes.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"
#include "app/hud/plain_text.h"
#include "app/hud/screen_parts.h"
#include "app/shell/navigator.h"
#include "app/match/net_game_screen.h"
#include "app/shell/notice.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

namespace glyph {
// These code points lie in Unicode's private use area: they mean an icon just in the icon font, so
// they go through glyphIcon() or iconLabel() and not into ordinary text.
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t lockOpen = 0xe898;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t door = 0xeb4f;       // meeting_room
inline constexpr char16_t group = 0xe7ef;
inline constexpr char16_t check = 0xe86c;      // check_circle
inline constexpr char16_t circle = 0xe836;     // radio_button_unchecked
inline constexpr char16_t hand = 0xe925;       // pan_tool
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t removeCircle = 0xe15d;
} // namespace glyph

// Opaque ARGB values. The style sheets further down spell the same colours out as text, such as
// #B2FF59 for the ready border and #FF8A80 for the let-in button, so a change here has to be made
// there as well.
constexpr QRgb kReady = 0xFFB2FF59;
constexpr QRgb kWarning = 0xFFFF8A80;
constexpr QRgb kKnockBadge = 0xFFFF5252;
// Fixed widths line the setting rows up in columns and keep a slider from changing length when its
// text goes from "5s" to "180s".
constexpr int kLabelWidth = 60;
constexpr int kSliderValueWidth = 52;
constexpr int kStepperValueWidth = 22;

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString dimStyle(int px) { return QStringLiteral("color: #9AA0AA; font-size: %1px;").arg(px); }

QToolButton *smallButton(char16_t icon, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(glyphIcon(icon, QColor::fromRgba(theme::kText)));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A dialog of the room menu: the shared title, a body and one action on the right.
class RoomDialog : public QDialog {
public:
    RoomDialog(const QString &title, QWidget *parent) : QDialog(parent)
    {
        setModal(true);
        setWindowTitle(title);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(22, 16, 16, 20);
        m_column->setSpacing(14);
        m_column->addWidget(new DialogTitle(title, 16.0, true, this));
        setFixedWidth(380);
    }
    QVBoxLayout *column() const { return m_column; }
    // Adds the button without connecting it. The callers connect it to accept() and do their work
    // in the accepted signal, so closing the dialog in another way changes nothing.
    HexButton *action(const QString &text, const QString &name)
    {
        auto *b = new HexButton(text, this);
        b->setObjectName(name);
        b->setFillColor(QColor::fromRgba(theme::kAccent));
        b->setBorder(HexagonButtonBorder(BorderSide{QColor(255, 255, 255, 60), 1.0}));
        b->setMinimumWidth(130);
        b->setMinimumHeight(40);
        b->setCursor(Qt::PointingHandCursor);
        m_column->addWidget(b, 0, Qt::AlignRight);
        return b;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(theme::kSurface));
        p.setPen(QColor(255, 255, 255, 28));
        // Half a pixel inwards, so that the one-pixel outline falls on pixel centres inside the
        // widget.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QVBoxLayout *m_column = nullptr;
};

} // namespace

LobbyScreen::LobbyScreen(LobbyClient &client, std::function<void()> onStart, QWidget *parent)
    : QWidget(parent)
    , m_client(&client)
    , m_onStart(std::move(onStart))
{
    setObjectName(QStringLiteral("lobbyScreen"));
    setAutoFillBackground(true);
    setMinimumSize(360, 420);
    // Set on the screen, these rules reach the widgets below it. Those starting with
    // QToolButton#segment depend on the object name that _segments() gives its buttons, and
    // #lobbyPanel on the one set in _buildRoomPage().
    setStyleSheet(pageStyle() + QStringLiteral(
        "QLabel { background: transparent; }"
        "#lobbyPanel { background: rgba(26,29,36,0.97); border: 1px solid #2A2E38; border-radius: 12px; }"
        "QToolButton#segment { color: #9AA0AA; background: #252933; border: 1px solid #3A3F4B; padding: 3px 8px;"
        " font-size: 12px; }"
        "QToolButton#segment:checked { color: #FFFFFF; background: rgba(255,82,82,0.28); border-color: #FF5252; }"
        "QToolButton#segment:disabled { color: #5A606A; }"
        "QToolButton#segment:checked:disabled { color: #9AA0AA; background: rgba(255,82,82,0.12); }"
        "QComboBox { color: #ECEFF1; background: #252933; border: 1px solid #3A3F4B; border-radius: 6px;"
        " padding: 2px 8px; min-height: 22px; }"
        "QComboBox:disabled { color: #5A606A; }"
        "QComboBox QAbstractItemView { color: #ECEFF1; background: #252933; selection-background-color: #FF5252; }"
        "QLineEdit { color: #ECEFF1; background: #252933; border: 1px solid #3A3F4B; border-radius: 8px;"
        " padding: 7px 10px; font-size: 14px; }"
        "QLineEdit:focus { border-color: #FF5252; }"
        "QLineEdit:disabled { color: #5A606A; }"
        "QMenu { color: #ECEFF1; background: #252933; border: 1px solid #3A3F4B; }"
        "QMenu::item { padding: 6px 18px; }"
        "QMenu::item:selected { background: #3A3F4B; }"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(_buildTopBar());
    m_body = new QStackedWidget(this);
    // The order of these two calls fixes the page indices that _refresh() uses: 0 for knocking, 1
    // for the room.
    m_body->addWidget(_buildKnockPage());
    m_body->addWidget(_buildRoomPage());
    page->addWidget(m_body, 1);
    m_bottomBar = _buildBottomBar();
    page->addWidget(m_bottomBar);
    m_notice = new Notice(this, kInviteNoticeMs);

    // Connected after the widgets exist, since _onChanged() touches nearly all of them, and before
    // refreshFriends(), so that a change it brings about is not missed.
    connect(m_client, &LobbyClient::changed, this, &LobbyScreen::_onChanged);
    m_client->refreshFriends();
    // The signal tells of later changes alone; this call shows the state the client already has.
    _refresh();
}

LobbyScreen::~LobbyScreen()
{
    // QObject's own destructor would also cut the connection, but only after this class's members
    // are gone. Doing it here keeps a late signal from running _onChanged() on a half-destroyed
    // screen.
    if (m_client)
        disconnect(m_client, nullptr, this, nullptr);
}

void LobbyScreen::_onChanged()
{
    // Once the page is on its way out, further signals are ignored, so closed() is emitted a
    // single time even when the client reports more changes before the timer fires.
    if (!m_client || m_leaving)
        return;
    if (m_client->gone()) {
        // Once: the page closes after the current frame.
        m_leaving = true;
        // Emitting from the event loop lets the client's own signal return first, in case the
        // receiver of closed() deletes the screen or the client. With this as the context object,
        // the call is dropped if the screen is destroyed earlier.
        QTimer::singleShot(0, this, [this] { emit closed(); });
        return;
    }
    // started() stays true through a match while changed may come many times; m_entered makes
    // m_onStart run at the first of them. Later signals of the same match fall through to
    // _refresh() and keep the lobby behind it current.
    if (m_client->started() && !m_entered) {
        m_entered = true;
        if (m_onStart)
            m_onStart();
        return;
    }
    // The match is over: clearing the latch lets the next start call m_onStart again.
    if (!m_client->started() && m_entered)
        m_entered = false;
    _refresh();
}

// --- building ----------------------------------------------------------------------------------

QWidget *LobbyScreen::_buildTopBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("lobbyBar"));
    // Asks Qt to draw the style sheet's background and border for this plain QWidget.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#lobbyBar { background: #1A1D24; border-bottom: 1px solid #2A2E38; }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    auto *back = smallButton(theme::icon::arrowBack, QStringLiteral("Back"), bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIconSize(QSize(22, 22));
    connect(back, &QToolButton::clicked, this, [this] {
        // Shares m_leaving with _onChanged(), so Back and a room that goes away at the same moment
        // emit closed() once between them. Back does not call leave() on the client; that is left
        // to the menu's "Leave room".
        if (!m_leaving) {
            m_leaving = true;
            emit closed();
        }
    });
    row->addWidget(back);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("lobbyTitle"));
    m_title->setStyleSheet(QStringLiteral("color: #ECEFF1; font-size: 19px; font-weight: 700;"));
    // Room names are typed by people, so a name containing tags is shown as written.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(40);
    // The Ignored policy drops the text's own width from the layout: a long room name is cut off
    // instead of pushing the switches out of the bar or widening the window.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    // Padlock and switch share a box so that _refreshTopBar() can hide both at once and give them
    // one tool tip.
    m_lockBox = new QWidget(bar);
    auto *lockRow = new QHBoxLayout(m_lockBox);
    lockRow->setContentsMargins(0, 0, 0, 0);
    lockRow->setSpacing(4);
    m_padlock = new QLabel(m_lockBox);
    m_padlock->setObjectName(QStringLiteral("padlock"));
    lockRow->addWidget(m_padlock);
    m_lockSwitch = new ToggleSwitch(m_lockBox);
    m_lockSwitch->setObjectName(QStringLiteral("lockSwitch"));
    m_lockSwitch->setCheckable(true);
    m_lockSwitch->setFixedSize(38, 22);
    // clicked comes from the user and carries the new state; setChecked() in _refreshTopBar() does
    // not raise it. The switch has already flipped at this point, and the next refresh sets it to
    // whatever the client then holds.
    connect(m_lockSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_client)
            m_client->setLocked(on);
    });
    lockRow->addWidget(m_lockSwitch);
    row->addWidget(m_lockBox);
    row->addSpacing(6);

    m_keepBox = new QWidget(bar);
    auto *keepRow = new QHBoxLayout(m_keepBox);
    keepRow->setContentsMargins(0, 0, 0, 0);
    keepRow->setSpacing(4);
    m_keepWord = new QLabel(QStringLiteral("Keep"), m_keepBox);
    m_keepWord->setObjectName(QStringLiteral("keepWord"));
    keepRow->addWidget(m_keepWord);
    m_keepSwitch = new ToggleSwitch(m_keepBox);
    m_keepSwitch->setObjectName(QStringLiteral("keepSwitch"));
    m_keepSwitch->setCheckable(true);
    m_keepSwitch->setFixedSize(38, 22);
    // As with the lock, a refresh does not raise clicked, so showing the client's state here sends
    // nothing back.
    connect(m_keepSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_client)
            m_client->setPersistent(on);
    });
    keepRow->addWidget(m_keepSwitch);
    row->addWidget(m_keepBox);

    m_menuButton = smallButton(glyph::moreVert, QStringLiteral("Room"), bar);
    m_menuButton->setObjectName(QStringLiteral("roomMenuButton"));
    m_menuButton->setIconSize(QSize(22, 22));
    // A plain click opens the menu at once; the style sheet below removes the arrow Qt would add
    // to a button with a menu.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    // The menu is filled at each opening, because what the player may do can have changed since
    // the last one.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { roomMenu(); });
    row->addWidget(m_menuButton);
    return bar;
}

// Refills the one menu and returns it, still owned by the button. Renaming is offered to those who
// may edit the settings, closing to those the client says may close, and leaving to everybody.
// Without a client the menu comes back empty.
QMenu *LobbyScreen::roomMenu()
{
    // clear() also deletes the actions the menu owns, including the widget action below with its
    // button, so nothing piles up over repeated openings.
    m_menu->clear();
    if (!m_client)
        return m_menu;
    if (m_client->canEditSettings())
        m_menu->addAction(QStringLiteral("Rename room"), this, &LobbyScreen::openRenameDialog);
    m_menu->addAction(QStringLiteral("Leave room"), this, &LobbyScreen::openLeaveDialog);
    if (m_client->mayClose()) {
        // The one entry in the warning red: a menu colours its entries alike, so it brings its own.
        auto *action = new QWidgetAction(m_menu);
        action->setText(QStringLiteral("Close room"));
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("closeRoomEntry"));
        button->setText(QStringLiteral("Close room"));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 6px 18px; text-align: left; border: none; }"
                                             "QToolButton:hover, QToolButton:focus { background: #3A3F4B; }")
                                  .arg(QColor::fromRgba(kWarning).name()));
        // Hands the button, created without a parent, over to the action, which deletes it along
        // with itself.
        action->setDefaultWidget(button);
        // The menu does not treat a click on an embedded widget as choosing the entry. The click
        // is therefore passed on to the action, and the handler below has to close the menu itself
        // before the dialog opens.
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::triggered, this, [this] {
            m_menu->close();
            openCloseDialog();
        });
        m_menu->addAction(action);
    }
    return m_menu;
}

QWidget *LobbyScreen::_buildKnockPage()
{
    auto *page = new QWidget(m_body);
    page->setObjectName(QStringLiteral("knockPage"));
    auto *column = new QVBoxLayout(page);
    // The stretches above and below keep the block in the middle of the page. Its text is fixed,
    // so _refresh() has nothing to update here.
    column->addStretch();
    column->addWidget(iconLabel(glyph::door, 64, QColor::fromRgba(theme::kTextDim), page), 0, Qt::AlignHCenter);
    auto *title = plainLabel(QStringLiteral("Waiting to be let in"),
                             QStringLiteral("color: #ECEFF1; font-size: 20px; font-weight: 700;"), page);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *line = plainLabel(QStringLiteral("Someone in the room has to invite you."), dimStyle(14), page);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch();
    return page;
}

// The chat list and the input row fill the page through its layout. The panel is a child of the
// page but in no layout: _layoutPanel() sets its geometry by hand, so opening it covers the chat
// and does not move it.
QWidget *LobbyScreen::_buildRoomPage()
{
    m_roomPage = new QWidget(m_body);
    m_roomPage->setObjectName(QStringLiteral("roomPage"));
    // The panel has to follow the page's size, and as no layout does that, eventFilter() watches
    // the page for it.
    m_roomPage->installEventFilter(this);
    auto *column = new QVBoxLayout(m_roomPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Chat: lines in a list that starts at the bottom; the panel's folded header is kept clear.
    m_chatScroll = new QScrollArea(m_roomPage);
    m_chatScroll->setObjectName(QStringLiteral("chatScroll"));
    m_chatScroll->setFrameShape(QFrame::NoFrame);
    m_chatScroll->setWidgetResizable(true);
    m_chatScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent yet; setWidget() below gives it to the scroll area.
    auto *lines = new QWidget;
    lines->setObjectName(QStringLiteral("chatLines"));
    m_chatColumn = new QVBoxLayout(lines);
    m_chatColumn->setContentsMargins(16, 60, 16, 8);
    m_chatColumn->setSpacing(4);
    m_chatScroll->setWidget(lines);
    // New lines change the scroll range only after the layout has run, so scrolling straight after
    // adding them would go to the old end. Waiting for the new range gets to the true one. Each
    // change of range goes to the end, wherever the list stood before.
    connect(m_chatScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { m_chatScroll->verticalScrollBar()->setValue(max); });
    column->addWidget(m_chatScroll, 1);

    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(12, 6, 12, 8);
    inputRow->setSpacing(6);
    m_input = new QLineEdit(m_roomPage);
    m_input->setObjectName(QStringLiteral("chatInput"));
    // The limit is kept while typing, so _send() need not shorten or refuse a text.
    m_input->setMaxLength(static_cast<int>(LobbyClient::kMaxChatText));
    connect(m_input, &QLineEdit::returnPressed, this, &LobbyScreen::_send);
    inputRow->addWidget(m_input, 1);
    m_sendButton = smallButton(theme::icon::send, QStringLiteral("Send"), m_roomPage);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setIconSize(QSize(22, 22));
    connect(m_sendButton, &QToolButton::clicked, this, &LobbyScreen::_send);
    inputRow->addWidget(m_sendButton);
    column->addLayout(inputRow);

    // The panel floats over the chat's top.
    m_panel = new QFrame(m_roomPage);
    m_panel->setObjectName(QStringLiteral("lobbyPanel"));
    auto *panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(1, 1, 1, 1);
    panelColumn->setSpacing(0);
    auto *header = new ClickableRow(m_panel);
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setToolTip(QStringLiteral("Show or hide the people and settings"));
    QHBoxLayout *h = header->row();
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(8);
    h->addWidget(iconLabel(glyph::group, 20, QColor::fromRgba(theme::kText), header));
    m_hereCount = new QLabel(header);
    m_hereCount->setObjectName(QStringLiteral("hereCount"));
    m_hereCount->setStyleSheet(QStringLiteral("color: #ECEFF1; font-size: 14px; font-weight: 600;"));
    h->addWidget(m_hereCount);
    m_knockBadge = new QLabel(header);
    m_knockBadge->setObjectName(QStringLiteral("knockBadge"));
    m_knockBadge->setStyleSheet(QStringLiteral("color: white; background: #FF5252; border-radius: 9px;"
                                               " padding: 0px 6px; font-size: 11px; font-weight: 700;"));
    m_knockBadge->setFixedHeight(18);
    h->addWidget(m_knockBadge);
    h->addStretch();
    m_fold = new QLabel(header);
    h->addWidget(m_fold);
    connect(header, &ClickableRow::activated, this, [this] { setRosterOpen(!m_rosterOpen); });
    panelColumn->addWidget(header);

    m_panelScroll = new QScrollArea(m_panel);
    m_panelScroll->setObjectName(QStringLiteral("panelBody"));
    m_panelScroll->setFrameShape(QFrame::NoFrame);
    m_panelScroll->setWidgetResizable(true);
    m_panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panelScroll->setStyleSheet(QStringLiteral("QScrollArea, #panelContent { background: transparent; }"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("panelContent"));
    // The settings go in first and the people second. Left to right that puts the settings on the
    // left; when _layoutPanel() switches to BottomToTop, the first item lies at the bottom and the
    // people end up on top.
    auto *columns = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_panelColumns = columns;
    columns->setContentsMargins(12, 4, 12, 12);
    columns->setSpacing(16);
    columns->addWidget(_buildSettingsEditor(content), 3);
    m_people = new QWidget(content);
    m_people->setObjectName(QStringLiteral("peopleColumn"));
    m_peopleColumn = new QVBoxLayout(m_people);
    m_peopleColumn->setContentsMargins(0, 0, 0, 0);
    m_peopleColumn->setSpacing(4);
    // Top alignment keeps the rows at their natural height beside the usually taller settings,
    // where they would otherwise be spread over the whole column.
    columns->addWidget(m_people, 2, Qt::AlignTop);
    m_panelScroll->setWidget(content);
    panelColumn->addWidget(m_panelScroll);
    return m_roomPage;
}

// Pairs a control with a label of fixed width. The layout makes the control a child of the new
// row, so hiding the row, as _refreshSettings() does for some modes, hides both.
QWidget *LobbyScreen::_settingRow(const QString &label, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto *l = new QLabel(label, row);
    l->setFixedWidth(kLabelWidth);
    l->setStyleSheet(dimStyle(12));
    h->addWidget(l);
    h->addWidget(control, 1);
    return row;
}

// Builds a minus/plus pair for a whole number between min and max. get reads the number from the
// settings, and set makes a Changes holding just the field concerned. The label is display alone:
// a click counts from the client's current settings, and _refreshSettings() writes the text and
// enables the buttons.
QWidget *LobbyScreen::_stepper(const QString &label, int min, int max, std::function<int(const HexSettings &)> get,
                               std::function<HexSettings::Changes(int)> set, const QString &name, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    auto *minus = smallButton(theme::icon::remove, QStringLiteral("Less"), box);
    minus->setObjectName(QStringLiteral("minus"));
    auto *value = new QLabel(box);
    value->setObjectName(QStringLiteral("value"));
    value->setFixedWidth(kStepperValueWidth);
    value->setAlignment(Qt::AlignCenter);
    value->setStyleSheet(QStringLiteral("color: #ECEFF1; font-size: 13px; font-weight: 600;"));
    auto *plus = smallButton(theme::icon::add, QStringLiteral("More"), box);
    plus->setObjectName(QStringLiteral("plus"));
    h->addWidget(minus);
    h->addWidget(value);
    h->addWidget(plus);
    h->addStretch();
    // The handlers keep the index and not a reference, since a later push_back may move the
    // entries.
    const std::size_t index = m_steppers.size();
    // The values must follow the order of Stepper's fields. get and set are moved out here, so the
    // handlers below have to use the stored ones.
    m_steppers.push_back({minus, plus, value, min, max, std::move(get), std::move(set)});
    connect(minus, &QToolButton::clicked, this, [this, index] {
        const Stepper &s = m_steppers[index];
        // Rights and limit are tested at the click too, because the settings may have changed
        // since the button was last enabled. With bots at 1 and a minimum of 0 this sends 0, and
        // at 0 it sends nothing.
        if (m_client && m_client->canEditSettings() && s.get(m_client->settings()) > s.min)
            _change(s.set(s.get(m_client->settings()) - 1));
    });
    connect(plus, &QToolButton::clicked, this, [this, index] {
        const Stepper &s = m_steppers[index];
        if (m_client && m_client->canEditSettings() && s.get(m_client->settings()) < s.max)
            _change(s.set(s.get(m_client->settings()) + 1));
    });
    return _settingRow(label, box, parent);
}

// Builds a slider that moves in whole steps from 0 to steps, whatever the setting's own unit.
// position turns the settings into a step, set turns a step into a change and text turns a step
// into its label, so position and set have to be each other's inverse. Returns the whole row, for
// callers that hide it in some modes.
QWidget *LobbyScreen::_slider(const QString &label, int steps, std::function<int(const HexSettings &)> position,
                              std::function<HexSettings::Changes(int)> set, std::function<QString(int)> text,
                              const QString &name, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto *slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(name);
    slider->setRange(0, steps);
    // Qt's default page step is 10, which on these short ranges would make one click on the groove
    // jump across most or all of the slider.
    slider->setPageStep(1);
    slider->setCursor(Qt::PointingHandCursor);
    auto *value = new QLabel(box);
    value->setFixedWidth(kSliderValueWidth);
    value->setStyleSheet(QStringLiteral("color: #ECEFF1; font-size: 12px;"));
    h->addWidget(slider, 1);
    h->addWidget(value);
    QWidget *row = _settingRow(label, box, parent);
    const std::size_t index = m_sliders.size();
    m_sliders.push_back({row, slider, value, std::move(position), std::move(set), std::move(text)});
    // Sends nothing when the client's settings already stand at this step, as after a drag that
    // ends where it began.
    auto send = [this, index] {
        const SliderRow &s = m_sliders[index];
        if (m_client && m_client->canEditSettings() && s.position(m_client->settings()) != s.slider->value())
            _change(s.set(s.slider->value()));
    };
    connect(slider, &QSlider::valueChanged, this, [this, index, send](int v) {
        const SliderRow &s = m_sliders[index];
        s.value->setText(s.text(v));
        // A drag sends where it lands; keys and clicks on the groove send at once.
        if (!s.slider->isSliderDown())
            send();
    });
    // By the time of the release the value has usually followed the drag already, so no further
    // valueChanged comes; the release itself has to send.
    connect(slider, &QSlider::sliderReleased, this, send);
    return row;
}

// Adds a row of buttons of which one is checked, with ids counted from 0 in the order of options.
// The callers' handlers and the select calls in _refreshSettings() go by these ids, so reordering
// the options means changing both. Nothing is connected here; that is left to the caller through
// the returned group, which belongs to the row's box.
QButtonGroup *LobbyScreen::_segments(const QString &label, const std::vector<std::pair<QString, QString>> &options,
                                     const QString &name, QWidget *parent, QVBoxLayout *column)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto *group = new QButtonGroup(box);
    group->setExclusive(true);
    int id = 0;
    for (const auto &[text, tip] : options) {
        auto *b = new QToolButton(box);
        b->setObjectName(QStringLiteral("segment"));
        b->setText(text);
        b->setToolTip(tip);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b, id++);
        h->addWidget(b);
    }
    column->addWidget(_settingRow(label, box, parent));
    return group;
}

// Builds the rows once for all modes. The five that belong to particular modes are kept in
// members, so that _refreshSettings() can show or hide them; the others stay visible.
QWidget *LobbyScreen::_buildSettingsEditor(QWidget *parent)
{
    auto *editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("settingsEditor"));
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_lockedLine = new QWidget(editor);
    m_lockedLine->setObjectName(QStringLiteral("lockedLine"));
    auto *lockedRow = new QHBoxLayout(m_lockedLine);
    lockedRow->setContentsMargins(0, 0, 0, 2);
    lockedRow->setSpacing(4);
    lockedRow->addWidget(iconLabel(glyph::lock, 14, QColor::fromRgba(theme::kTextDim), m_lockedLine));
    auto *lockedText = new QLabel(QStringLiteral("locked by the founder"), m_lockedLine);
    lockedText->setStyleSheet(dimStyle(12));
    lockedRow->addWidget(lockedText);
    lockedRow->addStretch();
    column->addWidget(m_lockedLine);

    m_modeBox = new QComboBox(editor);
    m_modeBox->setObjectName(QStringLiteral("modeBox"));
    // An entry's index is its row in kModeRows, while _refreshSettings() selects by the numeric
    // value of the mode. The table must therefore list the modes in the order of their enum
    // values.
    for (const ModeRow &m : kModeRows)
        m_modeBox->addItem(qs(m.label).toLower());
    connect(m_modeBox, &QComboBox::activated, this, [this](int i) {
        // A Changes with one field set leaves the others as they are when _change() merges it into
        // the current settings.
        if (i >= 0 && i < static_cast<int>(kModeRows.size()))
            _change({.mode = kModeRows[static_cast<std::size_t>(i)].mode});
    });
    column->addWidget(_settingRow(QStringLiteral("mode"), m_modeBox, editor));

    // The step is the numeric value of mapSize and also the index into kHexMapSizes, so the two
    // orders must agree. The clamp keeps the index within the four sizes.
    column->addWidget(_slider(
        QStringLiteral("map"), 3, [](const HexSettings &s) { return static_cast<int>(s.mapSize); },
        [](int i) { return HexSettings::Changes{.mapSize = kHexMapSizes[static_cast<std::size_t>(std::clamp(i, 0, 3))]}; },
        [](int i) { return qs(label(kHexMapSizes[static_cast<std::size_t>(std::clamp(i, 0, 3))])).toLower(); },
        QStringLiteral("mapSlider"), editor));
    column->addWidget(_stepper(
        QStringLiteral("bots"), 0, 9, [](const HexSettings &s) { return static_cast<int>(s.bots); },
        [](int v) { return HexSettings::Changes{.bots = v}; }, QStringLiteral("botsStepper"), editor));
    column->addWidget(_stepper(
        QStringLiteral("players"), 2, 8, [](const HexSettings &s) { return static_cast<int>(s.maxPlayers); },
        [](int v) { return HexSettings::Changes{.maxPlayers = v}; }, QStringLiteral("playersStepper"), editor));
    // Sliders over fractional values work in whole steps: lava 0.1 … 1.0 by 0.1, hold 10 … 180 s
    // by 10, grace 5 … 60 s by 5.
    m_lavaRow = _slider(
        QStringLiteral("lava"), 9,
        [](const HexSettings &s) { return static_cast<int>(std::lround((std::clamp(s.lavaRate, 0.1, 1.0) - 0.1) * 10)); },
        [](int i) { return HexSettings::Changes{.lavaRate = 0.1 + i * 0.1}; },
        [](int i) { return QString::number(std::lround(100 * (0.1 + i * 0.1))) + QLatin1Char('%'); },
        QStringLiteral("lavaSlider"), editor);
    // The lava row's position is rounded because tenths are not exact in binary: for 0.3, (0.3 -
    // 0.1) * 10 comes out just below 2, and a plain cast would give step 1, shown as 20%. Rounded
    // it is step 2, which reads 30% and sends about 0.3 again.
    column->addWidget(m_lavaRow);
    // 90 seconds give (90 - 10) / 10 = step 8, and step 8 gives 10 + 80 = 90 again. A value
    // between steps is shown at the nearest one, 95 as 100s, but showing it sends nothing: the
    // setting stays at 95 until the player moves the slider.
    m_holdRow = _slider(
        QStringLiteral("hold"), 17,
        [](const HexSettings &s) { return static_cast<int>(std::lround((std::clamp(s.hillHoldSeconds, 10.0, 180.0) - 10) / 10)); },
        [](int i) { return HexSettings::Changes{.hillHoldSeconds = 10.0 + i * 10.0}; },
        [](int i) { return QString::number(10 + i * 10) + QLatin1Char('s'); }, QStringLiteral("holdSlider"), editor);
    column->addWidget(m_holdRow);
    // Works like the hold row in steps of five: 15 seconds are step 2 and the last step, 11, is
    // 60. Values outside 5 to 60 are shown at the nearer end.
    m_graceRow = _slider(
        QStringLiteral("grace"), 11,
        [](const HexSettings &s) { return static_cast<int>(std::lround((std::clamp(s.hillGraceSeconds, 5.0, 60.0) - 5) / 5)); },
        [](int i) { return HexSettings::Changes{.hillGraceSeconds = 5.0 + i * 5.0}; },
        [](int i) { return QString::number(5 + i * 5) + QLatin1Char('s'); }, QStringLiteral("graceSlider"), editor);
    column->addWidget(m_graceRow);
    m_trailRow = _stepper(
        QStringLiteral("trail"), 3, 40, [](const HexSettings &s) { return static_cast<int>(s.nomadTailLength); },
        [](int v) { return HexSettings::Changes{.nomadTailLength = v}; }, QStringLiteral("trailStepper"), editor);
    column->addWidget(m_trailRow);
    m_killsRow = _stepper(
        QStringLiteral("kills"), 1, 50, [](const HexSettings &s) { return static_cast<int>(s.nomadKillTarget); },
        [](int v) { return HexSettings::Changes{.nomadKillTarget = v}; }, QStringLiteral("killsStepper"), editor);
    column->addWidget(m_killsRow);

    // The three labels stand in the order of kHexBotSkills, and the handler indexes that table
    // with the button's id.
    m_skill = _segments(QStringLiteral("skill"),
                        {{QStringLiteral("novice"), {}}, {QStringLiteral("seasoned"), {}}, {QStringLiteral("elite"), {}}},
                        QStringLiteral("skillSegments"), editor, column);
    connect(m_skill, &QButtonGroup::idClicked, this, [this](int id) {
        // No test for the right to edit is needed here, as _change() makes it. The two groups
        // below call the client directly and so test for themselves.
        _change({.botSkill = kHexBotSkills[static_cast<std::size_t>(std::clamp(id, 0, 2))]});
    });
    m_visible = _segments(QStringLiteral("visible"),
                          {{QStringLiteral("friends"), QStringLiteral("Only friends see it, through presence")},
                           {QStringLiteral("anyone"), QStringLiteral("Listed for anyone browsing")}},
                          QStringLiteral("visibleSegments"), editor, column);
    // Listing and entry are set on the client by calls of their own and are not part of
    // HexSettings, which is why they do not go through _change().
    connect(m_visible, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_client && m_client->canEditSettings())
            m_client->setListed(id == 1);
    });
    m_entry = _segments(QStringLiteral("entry"),
                        {{QStringLiteral("invite"), QStringLiteral("Only on a member's invitation")},
                         {QStringLiteral("ask"), QStringLiteral("Anyone may ask; a member answers")},
                         {QStringLiteral("open"), QStringLiteral("Anyone may walk in")}},
                        QStringLiteral("entrySegments"), editor, column);
    connect(m_entry, &QButtonGroup::idClicked, this, [this](int id) {
        // In the order of the buttons above: the one labelled "ask" sends "knock".
        // _refreshSettings() maps the same words back to the ids 0, 1 and 2, so the three places
        // have to change together.
        static const std::array<const char *, 3> entries{"invite", "knock", "open"};
        if (m_client && m_client->canEditSettings())
            m_client->setEntry(entries[static_cast<std::size_t>(std::clamp(id, 0, 2))]);
    });
    column->addStretch();
    return editor;
}

// Builds the ready and start buttons without text; _refreshBottomBar() supplies it, along with the
// ready property that the [ready="true"] rule in this style sheet looks for.
QWidget *LobbyScreen::_buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("lobbyBottomBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral(
        "#lobbyBottomBar { background: #1A1D24; border-top: 1px solid #2A2E38; }"
        "QPushButton { color: #ECEFF1; font-size: 15px; font-weight: 700; padding: 8px 18px; border-radius: 10px;"
        " background: #252933; border: 1px solid #3A3F4B; }"
        "QPushButton:hover { background: #2E3340; }"
        "QPushButton:focus { border-color: #FF8A80; }"
        "QPushButton:disabled { color: #5A606A; }"
        "QPushButton#readyButton[ready=\"true\"] { border: 2px solid #B2FF59; }"
        "QPushButton#startButton:enabled { background: #FF5252; border-color: #FF5252; color: white; }"
        "QPushButton#startButton:enabled:hover { background: #FF6E6E; }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 10);
    row->setSpacing(12);
    m_readyButton = new QPushButton(bar);
    m_readyButton->setObjectName(QStringLiteral("readyButton"));
    m_readyButton->setCursor(Qt::PointingHandCursor);
    m_readyButton->setIconSize(QSize(20, 20));
    connect(m_readyButton, &QPushButton::clicked, this, [this] {
        // Flips what the client knows and not what the button shows, so a button that lags behind
        // cannot send the wrong state. Without an entry of one's own in the room there is nothing
        // to flip.
        if (m_client && m_client->me())
            m_client->setReady(!m_client->me()->ready);
    });
    m_startButton = new QPushButton(bar);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_startButton->setCursor(Qt::PointingHandCursor);
    connect(m_startButton, &QPushButton::clicked, this, [this] {
        if (!m_client)
            return;
        // Tested in the same order as the button's text in _refreshBottomBar(): "Start" makes the
        // plain call, "Start anyway" the one with true, and in the "Waiting" case the click does
        // nothing. The state is read anew, so a click acts on the room as it is now.
        if (m_client->canStart())
            m_client->start();
        else if (m_client->amHead())
            m_client->start(true);
    });
    row->addWidget(m_readyButton, 1);
    row->addWidget(m_startButton, 1);
    return bar;
}

// --- refreshing --------------------------------------------------------------------------------

void LobbyScreen::_refresh()
{
    if (!m_client)
        return;
    // While knocking, the room's widgets are hidden and keep their old contents; the first refresh
    // after being let in fills them.
    const bool knocking = m_client->knocking();
    m_body->setCurrentIndex(knocking ? 0 : 1);
    m_bottomBar->setVisible(!knocking);
    _refreshTopBar();
    if (knocking)
        return;
    _refreshPeople();
    _refreshSettings();
    _refreshChat();
    _refreshBottomBar();
    // Comes last, because the people listed and the rows the mode shows decide how tall the panel
    // has to be.
    _layoutPanel();
}

// Uses m_client without a test, like the other _refresh helpers: _refresh() has made sure of it.
void LobbyScreen::_refreshTopBar()
{
    const LobbyClient &c = *m_client;
    setPlainText(m_title, c.roomName().empty() ? QStringLiteral("Lobby") : QString::fromStdString(c.roomName()));
    // Qt shows a tool tip that looks like markup as rich text, so a room name typed by someone
    // goes through plainToolTip() first.
    m_title->setToolTip(plainToolTip(m_title->text()));
    const bool knocking = c.knocking();
    m_lockBox->setVisible(!knocking);
    m_keepBox->setVisible(!knocking);
    m_menuButton->setVisible(!knocking);
    if (knocking)
        return;

    const bool head = c.amHead();
    // The pixmap is asked for at the screen's pixel ratio, so that it stays sharp on a scaled
    // display.
    m_padlock->setPixmap(glyphIcon(c.locked() ? glyph::lock : glyph::lockOpen,
                                   QColor::fromRgba(head ? theme::kText : theme::kTextDim))
                             .pixmap(QSize(18, 18), devicePixelRatioF()));
    m_lockSwitch->setChecked(c.locked());
    m_lockSwitch->setEnabled(head);
    QString lockTip;
    if (head)
        lockTip = c.locked() ? QStringLiteral("Only you can change the settings")
                             : QStringLiteral("Anyone in the room can change the settings");
    else
        lockTip = c.locked() ? QStringLiteral("The founder has locked the settings")
                             : QStringLiteral("Only the founder can lock the settings");
    m_lockBox->setToolTip(lockTip);
    m_lockSwitch->setToolTip(lockTip);

    // Holds the reason why the player cannot keep the room, or nothing when they can. The one
    // value decides whether the switch is enabled, how the word is coloured and which tool tip is
    // shown.
    const std::optional<QString> why = c.cannotPersistBecause();
    m_keepSwitch->setChecked(c.persistent());
    m_keepSwitch->setEnabled(!why);
    // The replacement looks for the exact colour text dimStyle() writes; if that colour changes
    // there, it has to change here too.
    m_keepWord->setStyleSheet(why ? dimStyle(13).replace(QStringLiteral("#9AA0AA"), QStringLiteral("#5A606A"))
                                  : QStringLiteral("color: #ECEFF1; font-size: 13px;"));
    const QString keepTip = why ? *why
                            : c.persistent() ? QStringLiteral("Kept until nobody uses it for 30 days")
                                             : QStringLiteral("Gone shortly after the last person leaves");
    m_keepBox->setToolTip(keepTip);
    m_keepSwitch->setToolTip(keepTip);
}

// Updates the head count and the knock badge at each call, but rebuilds the rows below only when
// their key differs from the last one. The rows come in a fixed order: members, then knocks, then
// the line for inviting friends.
void LobbyScreen::_refreshPeople()
{
    const LobbyClient &c = *m_client;
    int here = 0;
    // Members who are away stay in the list, so the count leaves them out: three members with one
    // away read "2 here".
    for (const LobbyPerson &p : c.members())
        here += p.present ? 1 : 0;
    m_hereCount->setText(QString::number(here) + QStringLiteral(" here"));
    m_knockBadge->setVisible(!c.knocks().empty());
    m_knockBadge->setText(QString::number(c.knocks().size()));

    // Rebuilt only when what it shows changed, so an open drop-down is not pulled away.
    QString key = QString::fromStdString(c.myId().value_or("-"));
    // The key has to cover whatever the rows show or depend on, and starts with the player's own
    // id because the remove buttons depend on it. Anything new shown in a row must join the key,
    // or the row keeps its old look. The letters m, k and f hold the three lists apart.
    for (const LobbyPerson &p : c.members())
        key += QStringLiteral("|m%1%2%3%4%5").arg(QString::fromStdString(p.id), QString::fromStdString(p.name)).arg(p.ready).arg(p.present).arg(p.verified);
    for (const Knock &k : c.knocks())
        key += QStringLiteral("|k%1%2").arg(QString::fromStdString(k.id), QString::fromStdString(k.name));
    for (const OnlineFriend &f : c.friendsOnline())
        key += QStringLiteral("|f%1%2").arg(QString::fromStdString(f.id), QString::fromStdString(f.name));
    // The count test makes sure that an empty column is filled even if the key has not changed.
    if (key == m_peopleKey && m_peopleColumn->count() > 0)
        return;
    m_peopleKey = key;
    clearLayout(m_peopleColumn);

    // The player may remove exactly those listed after them.
    std::optional<std::size_t> myIndex;
    for (std::size_t i = 0; i < c.members().size(); ++i) {
        if (c.myId() && c.members()[i].id == *c.myId()) {
            myIndex = i;
            break;
        }
    }
    for (std::size_t i = 0; i < c.members().size(); ++i) {
        const LobbyPerson &p = c.members()[i];
        auto *row = new QWidget(m_people);
        row->setObjectName(QStringLiteral("memberRow"));
        // The rows share one object name, so the member's id is attached to tell them apart.
        row->setProperty("memberId", QString::fromStdString(p.id));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto *mark = p.ready ? iconLabel(glyph::check, 16, QColor::fromRgba(kReady), row)
                             : iconLabel(glyph::circle, 16, QColor(255, 255, 255, 70), row);
        mark->setObjectName(p.ready ? QStringLiteral("readyMark") : QStringLiteral("notReadyMark"));
        h->addWidget(mark);
        auto *name = new ElidedLabel(QString::fromStdString(p.name), row);
        name->setObjectName(QStringLiteral("memberName"));
        name->setColor(p.present ? QColor::fromRgba(theme::kText) : QColor(255, 255, 255, 90));
        h->addWidget(name, 1);
        if (!p.verified) {
            auto *tag = new QLabel(QStringLiteral("guest"), row);
            tag->setObjectName(QStringLiteral("guestTag"));
            tag->setStyleSheet(QStringLiteral("color: #9AA0AA; font-size: 11px; border: 1px solid #3A3F4B;"
                                              " border-radius: 6px; padding: 0px 5px;"));
            h->addWidget(tag);
        }
        // With the player at index 1 of four members, rows 2 and 3 get the button and rows 0 and 1
        // do not. A player who is not in the list gets none.
        if (myIndex && i > *myIndex) {
            auto *remove = smallButton(glyph::removeCircle, QStringLiteral("Remove"), row);
            remove->setObjectName(QStringLiteral("removeButton"));
            remove->setIconSize(QSize(16, 16));
            // The id is copied into the handler: p refers to the client's list, which may have
            // changed by the time of the click.
            connect(remove, &QToolButton::clicked, this, [this, id = p.id] {
                if (m_client)
                    m_client->kick(id);
            });
            h->addWidget(remove);
        }
        m_peopleColumn->addWidget(row);
    }
    for (const Knock &k : c.knocks()) {
        auto *row = new QWidget(m_people);
        row->setObjectName(QStringLiteral("knockRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(iconLabel(glyph::hand, 16, QColor::fromRgba(kWarning), row));
        auto *name = new ElidedLabel(QString::fromStdString(k.name), row);
        name->setColor(QColor::fromRgba(theme::kText));
        h->addWidget(name, 1);
        auto *letIn = new QPushButton(QStringLiteral("Let in"), row);
        letIn->setObjectName(QStringLiteral("letInButton"));
        letIn->setCursor(Qt::PointingHandCursor);
        letIn->setStyleSheet(QStringLiteral("QPushButton { color: #FF8A80; background: rgba(255,82,82,0.14);"
                                            " border: 1px solid #FF5252; border-radius: 6px; padding: 2px 8px;"
                                            " font-size: 12px; font-weight: 600; }"
                                            "QPushButton:hover { background: rgba(255,82,82,0.3); }"));
        // Letting somebody in is an ordinary invitation sent to the one who knocked. The knock is
        // captured by value because the client's list may change before the click.
        connect(letIn, &QPushButton::clicked, this, [this, k] {
            if (m_client)
                m_client->invite(k.id, QString::fromStdString(k.name));
        });
        h->addWidget(letIn);
        m_peopleColumn->addWidget(row);
    }

    auto *inviteRow = new QWidget(m_people);
    inviteRow->setObjectName(QStringLiteral("inviteRow"));
    auto *h = new QHBoxLayout(inviteRow);
    h->setContentsMargins(0, 4, 0, 0);
    h->setSpacing(6);
    h->addWidget(iconLabel(glyph::personAdd, 16, QColor::fromRgba(theme::kTextDim), inviteRow));
    // Friends who are already members are left out, those away from the room included, so nobody
    // with a place in it is offered an invitation.
    std::vector<OnlineFriend> outside;
    for (const OnlineFriend &f : c.friendsOnline()) {
        const bool inside = std::any_of(c.members().begin(), c.members().end(),
                                        [&](const LobbyPerson &p) { return p.id == f.id; });
        if (!inside)
            outside.push_back(f);
    }
    if (outside.empty()) {
        auto *none = new QLabel(QStringLiteral("No friends online"), inviteRow);
        none->setObjectName(QStringLiteral("noFriends"));
        none->setStyleSheet(dimStyle(12));
        h->addWidget(none, 1);
    } else {
        auto *box = new QComboBox(inviteRow);
        box->setObjectName(QStringLiteral("inviteBox"));
        box->setPlaceholderText(QStringLiteral("Invite a friend"));
        for (const OnlineFriend &f : outside)
            box->addItem(QString::fromStdString(f.name), QString::fromStdString(f.id));
        // Index -1 means no choice, which is when the placeholder shows. Each item carries the
        // friend's id as its data, so two friends of the same name remain distinct.
        box->setCurrentIndex(-1);
        connect(box, &QComboBox::activated, this, [this, box](int i) {
            if (!m_client || i < 0)
                return;
            const QString name = box->itemText(i);
            m_client->invite(box->itemData(i).toString().toStdString(), name);
            m_notice->showText(QStringLiteral("Invited ") + name);
            // Back to the placeholder, so that the box is ready for another invitation. activated
            // answers to the user alone, so this reset invites nobody.
            box->setCurrentIndex(-1);
        });
        h->addWidget(box, 1);
    }
    m_peopleColumn->addWidget(inviteRow);
}

// Copies the client's settings into the editor's controls and enables them according to the
// player's right to edit. The rows are walked through m_steppers and m_sliders, so a row added by
// _stepper() or _slider() is refreshed without more code here.
void LobbyScreen::_refreshSettings()
{
    const LobbyClient &c = *m_client;
    const HexSettings &s = c.settings();
    const bool edit = c.canEditSettings();
    m_lockedLine->setVisible(!edit);

    {
        QSignalBlocker block(m_modeBox);
        m_modeBox->setCurrentIndex(static_cast<int>(s.mode));
    }
    m_modeBox->setEnabled(edit);
    for (Stepper &st : m_steppers) {
        const int v = st.get(s);
        st.value->setText(QString::number(v));
        // Each button goes off at its own end of the range as well as without the right to edit:
        // at 0 bots minus is disabled and plus still works.
        st.minus->setEnabled(edit && v > st.min);
        st.plus->setEnabled(edit && v < st.max);
    }
    for (SliderRow &sl : m_sliders) {
        // A slider being dragged is left where the player holds it, even when the settings change
        // meanwhile; its position is sent on release.
        if (!sl.slider->isSliderDown()) {
            QSignalBlocker block(sl.slider);
            sl.slider->setValue(sl.position(s));
        }
        // Needed because the blocked valueChanged does not update the label. It reads the slider
        // and not the settings, so that the label also fits one being dragged.
        sl.value->setText(sl.text(sl.slider->value()));
        sl.slider->setEnabled(edit);
    }
    // The mode's row in the table tells which extra settings it uses. Hold and grace go together,
    // as do trail and kills. Hiding a row leaves its value in the settings untouched.
    const ModeRow &mode = modeRow(s.mode);
    m_lavaRow->setVisible(mode.adds(kLavaRate));
    m_holdRow->setVisible(mode.adds(kHillTimes));
    m_graceRow->setVisible(mode.adds(kHillTimes));
    m_trailRow->setVisible(mode.adds(kNomadRules));
    m_killsRow->setVisible(mode.adds(kNomadRules));

    // Checks the button with the given id. An exclusive group does not let its checked button be
    // unchecked directly, but checking another one takes the mark away, so a single pass works in
    // whichever order the buttons come.
    auto select = [edit](QButtonGroup *g, int id) {
        for (QAbstractButton *b : g->buttons()) {
            QSignalBlocker block(b);
            b->setChecked(g->id(b) == id);
            b->setEnabled(edit);
        }
    };
    select(m_skill, static_cast<int>(s.botSkill));
    select(m_visible, c.listed() ? 1 : 0);
    // An entry word other than "open" or "knock" is shown as "invite", the strictest of the three.
    select(m_entry, c.entry() == "open" ? 2 : c.entry() == "knock" ? 1 : 0);
}

void LobbyScreen::_refreshChat()
{
    const std::vector<ChatLine> &chat = m_client->chat();
    // Leaving an unchanged chat alone keeps a text selection and the scroll position through
    // updates about other things. The count test is for the first call: an empty chat equals the
    // still empty m_chatShown, and without it the "Say something" line would not be made.
    if (chat == m_chatShown && m_chatColumn->count() > 0)
        return;
    m_chatShown = chat;
    clearLayout(m_chatColumn);
    QWidget *host = m_chatColumn->parentWidget();
    if (chat.empty()) {
        // Centred in the part of the page the open panel leaves free.
        m_chatColumn->addStretch(3);
        auto *empty = plainLabel(QStringLiteral("Say something"), dimStyle(14), host);
        empty->setObjectName(QStringLiteral("chatEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_chatColumn->addWidget(empty);
        m_chatColumn->addStretch(1);
        return;
    }
    // Takes up the free height above the lines, so that a short chat sits at the bottom next to
    // the input.
    m_chatColumn->addStretch();
    for (const ChatLine &line : chat) {
        auto *row = new QWidget(host);
        row->setObjectName(QStringLiteral("chatLine"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto *name = new QLabel(row);
        name->setObjectName(QStringLiteral("chatName"));
        // A chosen name is set as plain text so that tags in it have no effect. The two spaces are
        // the gap to the message, as the row itself has no spacing.
        setPlainText(name, QString::fromStdString(line.name) + QStringLiteral("  "));
        name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px; color: %1;")
                                .arg(line.verified ? QStringLiteral("#FF8A80") : QStringLiteral("#9AA0AA")));
        h->addWidget(name, 0, Qt::AlignTop);
        QString body;
        // A line that carries a preset shows the preset's label even if it has a text too; one
        // with neither shows an empty message beside the name.
        if (line.preset)
            body = presetLabel(*line.preset);
        else if (line.text)
            body = QString::fromStdString(*line.text);
        auto *text = plainLabel(body, QStringLiteral("color: #ECEFF1; font-size: 14px;"), row);
        text->setObjectName(QStringLiteral("chatText"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(text, 1);
        m_chatColumn->addWidget(row);
    }
}

void LobbyScreen::_refreshBottomBar()
{
    const LobbyClient &c = *m_client;
    // Null while the player has no entry among the members. Chat and the ready button are then
    // disabled, and the button reads "Not ready".
    const LobbyPerson *me = c.me();
    const bool verified = me && me->verified;
    // Only verified players may write. The disabled field is also what _send() tests, so this line
    // is where the rule is applied on this screen.
    m_input->setEnabled(verified);
    m_sendButton->setEnabled(verified);
    m_input->setPlaceholderText(verified ? QStringLiteral("Message") : QStringLiteral("Sign in to chat"));

    const bool ready = me && me->ready;
    m_readyButton->setText(ready ? QStringLiteral("Ready") : QStringLiteral("Not ready"));
    m_readyButton->setIcon(glyphIcon(ready ? glyph::check : glyph::circle,
                                     ready ? QColor::fromRgba(kReady) : QColor(255, 255, 255, 110)));
    // A style sheet rule that tests a property is not evaluated again when the property changes.
    // Taking the style off and putting it back makes the green border of a ready player appear or
    // vanish.
    m_readyButton->setProperty("ready", ready);
    m_readyButton->style()->unpolish(m_readyButton);
    m_readyButton->style()->polish(m_readyButton);
    m_readyButton->setEnabled(me != nullptr);

    // These cases must match the click handler in _buildBottomBar(), so that the text says which
    // start a click will ask for.
    if (c.canStart()) {
        m_startButton->setText(QStringLiteral("Start"));
        m_startButton->setEnabled(true);
    } else if (c.amHead()) {
        m_startButton->setText(QStringLiteral("Start anyway"));
        m_startButton->setEnabled(true);
    } else {
        m_startButton->setText(QStringLiteral("Waiting"));
        m_startButton->setEnabled(false);
    }
}

void LobbyScreen::setRosterOpen(bool open)
{
    m_rosterOpen = open;
    _layoutPanel();
}

// Works out the panel's place and size by hand and has to run after whatever changes them: the
// page's size, the fold, the rows shown. Folded, the panel is as tall as its header; open, it also
// takes the content's height, up to a share of the page, and the rest scrolls.
void LobbyScreen::_layoutPanel()
{
    // The event filter is installed on the page before the panel is made, so an early event may
    // get here first.
    if (!m_panel)
        return;
    m_fold->setPixmap(glyphIcon(m_rosterOpen ? theme::icon::expandLess : theme::icon::expandMore,
                                QColor::fromRgba(theme::kText))
                          .pixmap(QSize(20, 20), devicePixelRatioF()));
    m_panelScroll->setVisible(m_rosterOpen);
    // Before the page has its real size the margins can exceed its width; the maximum keeps the
    // result from going negative.
    const int width = std::max(0, m_roomPage->width() - 2 * kPanelMargin);
    // Side by side when there is room; in a narrow window the people come first, above the settings.
    m_panelColumns->setDirection(width >= kTwoColumnWidth ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
    // Item 0 of the panel's layout is the header. The 2 is for the panel's margins of one pixel
    // above and below.
    const int headerHeight = m_panel->layout()->itemAt(0)->widget()->sizeHint().height() + 2;
    int height = headerHeight;
    if (m_rosterOpen) {
        QWidget *content = m_panelScroll->widget();
        // Wrapped texts make the height depend on the width, here less one pixel of margin on
        // either side. heightForWidth() gives -1 when nothing in the layout wraps, and the size
        // hint is used instead.
        const int contentHeight = content->layout()->heightForWidth(width - 2) > 0
                                      ? content->layout()->heightForWidth(width - 2)
                                      : content->sizeHint().height();
        const int cap = static_cast<int>(m_roomPage->height() * kPanelMaxShare);
        // With a header of 40, content of 500 and a cap of 300 this is min(542, 300) = 300. A cap
        // of 30, on a very low page, still leaves 40, so the header and its fold button stay
        // whole.
        height = std::min(headerHeight + contentHeight + 2, std::max(headerHeight, cap));
    }
    m_panel->setGeometry(kPanelMargin, kPanelMargin, width, height);
    m_panel->raise();
}

bool LobbyScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Show counts as well as Resize, because a page that appears at an unchanged size gets no
    // Resize.
    if (watched == m_roomPage && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        _layoutPanel();
    // Passes the event on unfiltered, so the page still handles it itself.
    return QWidget::eventFilter(watched, event);
}

// --- actions -----------------------------------------------------------------------------------

void LobbyScreen::_send()
{
    // The disabled input marks a player who may not chat; testing it here covers the Return key
    // and the button alike.
    if (!m_client || !m_input->isEnabled())
        return;
    // A text of nothing but spaces is not sent and stays in the field.
    const QString text = m_input->text().trimmed();
    if (text.isEmpty())
        return;
    m_client->say(text);
    m_input->clear();
}

// Merges the given fields into the client's current settings and sends the whole set, so a change
// made by someone else that has already arrived is kept. Without the right to edit nothing
// happens.
void LobbyScreen::_change(const HexSettings::Changes &changes)
{
    if (!m_client || !m_client->canEditSettings())
        return;
    m_client->changeSettings(m_client->settings().copyWith(changes));
    // Brings buttons, limits and mode rows in line with what the client holds now, without waiting
    // for its changed signal.
    _refresh();
}

void LobbyScreen::openRenameDialog()
{
    if (!m_client)
        return;
    auto *dialog = new RoomDialog(QStringLiteral("Rename room"), this);
    dialog->setObjectName(QStringLiteral("renameDialog"));
    auto *input = new QLineEdit(dialog);
    input->setObjectName(QStringLiteral("renameInput"));
    input->setMaxLength(40);
    input->setPlaceholderText(QStringLiteral("What is this room called?"));
    input->setText(QString::fromStdString(m_client->roomName()));
    input->setStyleSheet(QStringLiteral("QLineEdit { color: #ECEFF1; background: #252933; border: 1px solid #3A3F4B;"
                                        " border-radius: 8px; padding: 7px 10px; font-size: 14px; }"
                                        "QLineEdit:focus { border-color: #FF5252; }"));
    dialog->column()->addWidget(input);
    auto *rename = dialog->action(QStringLiteral("Rename"), QStringLiteral("renameButton"));
    // Button and Return both go through accept(), so the renaming stands in one place, the
    // accepted handler. It runs while the dialog still exists, which is why it can read the input.
    connect(rename, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(input, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    connect(dialog, &QDialog::accepted, this, [this, input] {
        const QString name = input->text().trimmed();
        // An empty or blank name closes the dialog and leaves the old name. The client is tested
        // again because it may have gone while the dialog was open.
        if (!name.isEmpty() && m_client)
            m_client->rename(name);
    });
    openInWindow(dialog, this);
    input->setFocus();
    // The present name is selected whole, so typing replaces it while an arrow key keeps it for a
    // small change.
    input->selectAll();
}

// Asks before giving up the place. The handler only tells the client; the screen itself closes
// through _onChanged() once the client reports that it is gone.
void LobbyScreen::openLeaveDialog()
{
    auto *dialog = new RoomDialog(QStringLiteral("Leave this room?"), this);
    dialog->setObjectName(QStringLiteral("leaveRoomDialog"));
    dialog->column()->addWidget(plainLabel(QStringLiteral("You give up your place in it. Getting back in means being "
                                                          "invited or knocking, like anybody else."),
                                           dimStyle(14), dialog));
    auto *leave = dialog->action(QStringLiteral("Leave"), QStringLiteral("leaveRoomButton"));
    connect(leave, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(dialog, &QDialog::accepted, this, [this] {
        if (m_client)
            m_client->leave();
    });
    openInWindow(dialog, this);
}

void LobbyScreen::openCloseDialog()
{
    auto *dialog = new RoomDialog(QStringLiteral("Close this room?"), this);
    dialog->setObjectName(QStringLiteral("closeRoomDialog"));
    dialog->column()->addWidget(plainLabel(QStringLiteral("It is gone for everyone, along with its settings and "
                                                          "everybody's place in it. This cannot be undone."),
                                           dimStyle(14), dialog));
    auto *close = dialog->action(QStringLiteral("Close it"), QStringLiteral("closeRoomButton"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    // Runs when the dialog was accepted, not when it was dismissed. As with leaving, this does not
    // close the screen: _onChanged() does so when gone() turns true.
    connect(dialog, &QDialog::accepted, this, [this] {
        if (m_client)
            m_client->close();
    });
    openInWindow(dialog, this);
}

} // namespace tessalor
