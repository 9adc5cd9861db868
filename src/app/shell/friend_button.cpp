/*
 * Keeps one button in step with the account's friend list. Account::changed, setTheirFriends and
 * the start and end of a request all lead to _rebuild, which works out the state afresh and sets
 * colour, label, icon and spinner from it. A press sets m_busy, runs the add or remove as a
 * coroutine and clears m_busy once that ends, so a button has one request under way at a time.
 */
#include "app/shell/friend_button.h"

#include "app/hud/app_theme.h"
#include "app/hud/screen_parts.h"
#include "app/net/corvalen.h"
#include "app/shell/notice.h"

#include <QCoroTask>

namespace tessalor {

namespace {
constexpr char16_t kPersonAdd = 0xe7fe;
constexpr char16_t kHowToReg = 0xe174; // a person with a check mark
// While busy the icon's place is kept (a blank glyph) so that the label does not move under the
// spinner.
constexpr char16_t kBlank = 0x0020;
} // namespace

FriendButton::FriendButton(Account &account, QString playerId, QStringList theirFriends, QWidget *parent)
    : HexButton(QString(), parent)
    , m_account(&account)
    , m_playerId(std::move(playerId))
    , m_theirFriends(std::move(theirFriends))
{
    setObjectName(QStringLiteral("friendButton"));
    setFocusPolicy(Qt::StrongFocus);
    setGreyWhenDisabled(false);
    setTextColor(Qt::white);
    m_spinner = new Spinner(18, QColor(Qt::white), this);
    m_spinner->hide();
    connect(&account, &Account::changed, this, &FriendButton::_rebuild);
    connect(this, &QPushButton::clicked, this, &FriendButton::_press);
    _rebuild();
}

void FriendButton::setTheirFriends(QStringList theirFriends)
{
    m_theirFriends = std::move(theirFriends);
    _rebuild();
}

// The order of the tests matters: a mutual friend is also on the player's own list, so isMutual
// has to be asked before isFriend.
void FriendButton::_rebuild()
{
    const Account *account = m_account.data();
    const bool own = account && account->profile() && account->profile()->id == m_playerId;
    if (!account || !account->signedIn() || m_playerId.isEmpty() || own) {
        m_state = State::hidden;
        hide();
        return;
    }
    QRgb color = kAddColor;
    if (account->isMutual(m_playerId, m_theirFriends)) {
        m_state = State::friends;
        m_stateIcon = theme::icon::people;
        color = kFriendsColor;
        setText(QStringLiteral("Friends"));
    } else if (account->isFriend(m_playerId)) {
        m_state = State::added;
        m_stateIcon = kHowToReg;
        color = kAddedColor;
        setText(QStringLiteral("Added"));
    } else {
        m_state = State::addFriend;
        m_stateIcon = kPersonAdd;
        setText(QStringLiteral("Add friend"));
    }
    setFillColor(QColor::fromRgba(color));
    setIcon(m_busy ? kBlank : m_stateIcon);
    setEnabled(!m_busy);
    m_spinner->setVisible(m_busy);
    setMinimumWidth(sizeHint().width());
    show();
    _placeSpinner();
}

void FriendButton::_placeSpinner()
{
    // Where HexButton draws the icon: the icon and the text are centred together.
    const double textW = QFontMetricsF(font()).horizontalAdvance(text());
    // 20 is the width of the icon's place and 8 the gap to the text. With text 72 wide in a button
    // 140 wide, left is 70 - 50 = 20, and the 18 px spinner at 21 sits in the middle of that
    // place.
    const double left = width() / 2.0 - (textW + 20 + 8) / 2.0;
    m_spinner->move(int(left + 1), (height() - m_spinner->height()) / 2);
}

void FriendButton::resizeEvent(QResizeEvent *event)
{
    HexButton::resizeEvent(event);
    _placeSpinner();
}

void FriendButton::_press()
{
    if (m_busy || !m_account || m_state == State::hidden)
        return;
    QPointer<FriendButton> self(this);
    QPointer<Account> account = m_account;
    // Read before the request starts, because the list may change while it runs.
    const bool remove = account->isFriend(m_playerId);
    const QString id = m_playerId;
    m_busy = true;
    _rebuild();
    // The lambda captures nothing and takes copies as parameters, which live in the coroutine's
    // frame; captures would be gone with the lambda once _press returns.
    auto change = [](QPointer<FriendButton> self, QPointer<Account> account, QString id, bool remove) -> QCoro::Task<> {
        bool failed = false;
        try {
            if (remove)
                co_await account->removeFriend(id);
            else
                co_await account->addFriend(id);
        } catch (...) {
            // Holding the exception here lets the code below still clear m_busy; otherwise the
            // button would stay disabled.
            failed = true;
        }
        // The button can be deleted while the request is awaited.
        if (!self)
            co_return;
        if (failed)
            showNotice(self, QStringLiteral("Couldn't update friend — try again"));
        self->m_busy = false;
        self->_rebuild();
    };
    change(self, account, id, remove);
}

} // namespace tessalor
