// The main menu's account card: who is playing (guest name or account), and signing in or out.
#include "app/home/main_menu.h"

#include "app/hud/app_theme.h"
#include "app/hud/hex_button.h"
#include "app/hud/plain_text.h"
#include "app/net/corvalen.h"
#include "app/net/guest_id.h"
#include "app/shell/menu_widgets.h"
#include "app/shell/player_avatar.h"

#include <QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessalor {

using namespace menu;

// Only the shell is made here: the frame and an empty row layout. What the row holds is put in by
// _refreshAccountCard, which takes the layout back from the card, so the row has to be the card's
// own layout and has to stay a QHBoxLayout.
QWidget *MainMenu::_buildAccountCard()
{
    auto *card = new MenuCard(m_content);
    card->setProperty("accountCard", true);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    return card;
}

// Throws away the whole row and fills it again from m_account, m_menuName and m_guestName, so no
// widget here has to be switched between its guest and its signed-in form. Call it after changing
// one of those values; _rerollName and _onAccountChanged both end with it. m_accountCard must
// already exist with its layout.
void MainMenu::_refreshAccountCard()
{
    // The card's contents depend on who is playing; build them anew.
    QLayout *row = m_accountCard->layout();
    // takeAt returns null once the row is empty, which ends the loop. The title, the subtitle and
    // the reroll button are not in this row themselves: they are children of the text column's
    // widget and go with it.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The click that brought us here may come from this very widget: let it finish.
            w->hide();
            // Deletion waits for the event loop, so the old widget is detached now; otherwise it
            // would still be a child of the card, under the same object name as its replacement.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // An item taken from a layout belongs to the caller, and deleting a widget's item does not
        // delete the widget, so both need their own clean-up.
        delete item;
    }
    // Only a guest's card gets this button again. The other card pointers are set anew in both
    // cases below, but this one would be left pointing at a deleted button after signing in.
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
    // With a menu name of " Ana " a guest reads "Playing as guest (Ana)"; with neither a menu name
    // nor a guest name it is "Playing as guest (Player)".
    const QString title = signedIn ? m_account->displayName()
                                   : QStringLiteral("Playing as guest (") + guestCardName(m_menuName, m_guestName) +
                                         QLatin1Char(')');
    m_cardTitle = text(QString(), QStringLiteral("color: #FFFFFF; font-size: 14px; font-weight: 700;"), texts);
    m_cardTitle->setObjectName(QStringLiteral("cardTitle"));
    m_cardTitle->setWordWrap(true);
    m_cardTitle->setToolTip(plainToolTip(title));
    // At most two lines; a longer name is cut with an ellipsis.
    const QFontMetrics fm(m_cardTitle->font());
    // Two lines of about 220 pixels make 440. A title 440 wide is shown whole, while one 500 wide
    // is cut to fit 420; the 20 held back leave room for a first line that wraps early at a word.
    m_cardTitle->setText(fm.horizontalAdvance(title) > 2 * 220 ? fm.elidedText(title, Qt::ElideRight, 2 * 220 - 20) : title);
    m_cardTitle->setMaximumHeight(2 * fm.lineSpacing() + 4);
    // The label's own text may be the shortened one, so the whole title is kept here as well as in
    // the tooltip.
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
        // The slot rebuilds the card and so discards this very button while its click is still
        // being handled, which is why the clean-up above uses deleteLater.
        connect(m_rerollButton, &QToolButton::clicked, this, &MainMenu::_rerollName);
        firstLine->addWidget(m_rerollButton, 0, Qt::AlignTop);
    }
    column->addLayout(firstLine);
    // A missing email and an empty one both give "Signed in"; the optional is dereferenced only
    // once it is known to hold some text.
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
    // Stretch factors belong to box layouts, hence the cast. The widget must already be in the row
    // to be found; the text column then takes the spare width and pushes the button to the right
    // edge.
    static_cast<QHBoxLayout *>(row)->setStretchFactor(texts, 1);

    if (signedIn) {
        auto *signOut = new QPushButton(QStringLiteral("Sign out"), m_accountCard);
        signOut->setObjectName(QStringLiteral("signOutButton"));
        signOut->setFlat(true);
        signOut->setCursor(Qt::PointingHandCursor);
        signOut->setStyleSheet(QStringLiteral("QPushButton { color: #FF5252; border: none; font-weight: 600; padding: 6px; }"));
        // Logging out is a coroutine that the click does not wait for. Its continuation is empty,
        // so nothing here redraws the card.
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
        // The route is tested at the click too, because calling an empty std::function throws.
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

void MainMenu::_rerollName()
{
    // Both names are read before the reroll, so the test below compares against the guest name as
    // it was. If the menu name was that name or blank, it follows the new one; if it was "Ana",
    // only m_guestName changes and the card goes on showing "Ana".
    const QString before = m_menuName.trimmed();
    const QString old = localGuestName();
    const QString fresh = rerollGuestName();
    m_guestName = fresh;
    // A name the player brought ("online_name", the account's) is left alone.
    if (before.isEmpty() || before == old)
        m_menuName = fresh;
    _refreshAccountCard();
}

void MainMenu::_onAccountChanged()
{
    // Signing in puts the account's name in m_menuName, which onlineName also reads. Signing out
    // does not clear it, so the guest card carries on with the last name.
    if (m_account->signedIn())
        m_menuName = m_account->displayName();
    _refreshAccountCard();
}

} // namespace tessalor
