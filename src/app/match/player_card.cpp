/*
 * Builds a dialog about one player of a running match and keeps it in step with two live models,
 * the game and the account. The constructor makes the fixed widgets and ends with a first
 * _refresh; later the models' changed signals, the profile reply and the end of a block request
 * lead back there. _refresh gathers the wanted state into a Shown value, compares it with the last
 * one and updates the widgets. The player is looked up by m_key in the current snapshot whenever
 * needed, so no player pointer is kept between calls. Report and removal first put a question over
 * the card and act when it finishes.
 */
#include "app/match/player_card.h"

#include "app/hud/app_theme.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/leave_dialog.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"
#include "app/hud/screen_parts.h"
#include "app/net/net_game.h"
#include "app/shell/friend_button.h"
#include "app/shell/notice.h"
#include "app/shell/player_avatar.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessalor {

namespace {

constexpr char16_t kHourglass = 0xe88b;   // hourglass_empty
constexpr char16_t kBlock = 0xe14b;       // block
constexpr char16_t kVolumeOff = 0xe04f;   // volume_off
constexpr QRgb kGreen = 0xFFB2FF59;
constexpr QRgb kLightRed = 0xFFFF8A80;
const QColor kDim(255, 255, 255, 97);

// Makes the bare button; text, icon and colour come from styleSafety, because the block button
// changes them while the card is open. With Qt::TabFocus the button can be reached by keyboard,
// but a click does not move the focus to it.
QPushButton *safetyButton(const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// The icon is drawn in the colour beforehand, since the style sheet colours only the text. HexArgb
// keeps the alpha: kDim has alpha 97, which is 0x61, and becomes #61ffffff. A plain hex name would
// drop it and show full white.
void styleSafety(QPushButton *b, char16_t icon, const QString &text, QColor colour)
{
    b->setIcon(glyphIcon(icon, colour));
    b->setText(text);
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:4px 6px;font-size:12px;}"
                                    "QPushButton:disabled{color:rgba(255,255,255,60);}")
                         .arg(colour.name(QColor::HexArgb)));
}

// The report and removal questions open over the card inside the window, with a 16 px title.
constexpr double kFlowTitleSize = 16.0;

} // namespace

// The mutual case has to be tested first, or the byMe test would catch it and show a pending
// request for a sealed alliance. For example (true, false) gives "Request sent" and (false, true)
// gives "Accept alliance".
PlayerCard::AllianceLook PlayerCard::allianceLook(bool byMe, bool byThem)
{
    if (byMe && byThem)
        return {QStringLiteral("Allied"), theme::icon::handshake, 0xFF2E7D32,
                QStringLiteral("Allied — you can't kill each other."), QColor::fromRgba(kGreen)};
    if (byMe)
        return {QStringLiteral("Request sent"), kHourglass, 0xFF33404F, QStringLiteral("Waiting for them to accept."), kDim};
    if (byThem)
        return {QStringLiteral("Accept alliance"), theme::icon::handshake, 0xFFFFA000,
                QStringLiteral("They want an alliance with you."), QColor::fromRgba(0xFFFFD54F)};
    return {QStringLiteral("Request alliance"), theme::icon::handshake, 0xFF33404F,
            QStringLiteral("An alliance needs both sides to agree."), kDim};
}

// The models are held through QPointer and may go away before the card does, so the handlers test
// them before use.
PlayerCard::PlayerCard(Account &account, NetGame &game, std::string playerKey, QWidget *parent)
    : QDialog(parent), m_account(&account), m_game(&game), m_key(std::move(playerKey))
{
    setObjectName(QStringLiteral("playerCard"));
    setWindowTitle(QStringLiteral("Player"));
    setMinimumWidth(340);
    setStyleSheet(QStringLiteral("#playerCard{background:#1A1D24;}"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 10, 10, 16);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(new DialogCloseButton(true, this));
    outer->addLayout(top);

    m_stack = new QStackedLayout;
    outer->addLayout(m_stack);

    m_content = new QWidget(this);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 6, 0);
    col->setSpacing(10);

    auto *who = new QHBoxLayout;
    m_avatar = new PlayerAvatar(std::nullopt, QStringLiteral("?"), 24, m_content);
    who->addWidget(m_avatar);
    m_name = new ElidedLabel(QString(), m_content);
    QFont big = m_name->font();
    big.setPixelSize(20);
    big.setBold(true);
    m_name->setFont(big);
    who->addWidget(m_name, 1);
    col->addLayout(who);

    auto *figures = new QHBoxLayout;
    QWidget *pct = stat(QString(), QStringLiteral("territory"), QColor::fromRgba(figure::kHexes), m_content);
    QWidget *kills = stat(QString(), QStringLiteral("kills"), QColor::fromRgba(figure::kKills), m_content);
    // The value labels are found by object name inside the boxes that stat() returns. The name
    // must match the one set there: findChild gives null otherwise, and _refresh writes to both
    // labels without a check.
    m_pct = pct->findChild<QLabel *>(QStringLiteral("statValue"));
    m_kills = kills->findChild<QLabel *>(QStringLiteral("statValue"));
    figures->addWidget(pct, 1);
    figures->addWidget(kills, 1);
    col->addLayout(figures);

    col->addWidget(plainLabel(QStringLiteral("This match"), QStringLiteral("color:#8A909A;font-size:11px;"), m_content));

    m_ally = new HexButton(QString(), m_content);
    m_ally->setObjectName(QStringLiteral("allianceButton"));
    m_ally->setBorder(HexagonButtonBorder(BorderSide{QColor(255, 255, 255, 60), 1.0}));
    m_ally->setMinimumHeight(40);
    // Flips this side's half of the alliance, read from the snapshot at the moment of the click.
    // If allyByMe is false it sends true, which is a request or an acceptance; if it is true it
    // sends false. With no snapshot, or the player no longer in it, nothing is sent. The button
    // itself is redrawn by _refresh.
    connect(m_ally, &QPushButton::clicked, this, [this] {
        if (!m_game || !m_game->snapshot())
            return;
        if (const HexPlayerView *p = m_game->snapshot()->player(m_key))
            m_game->setAlly(p->id, !p->allyByMe);
    });
    col->addWidget(m_ally);

    auto *safety = new QHBoxLayout;
    m_block = safetyButton(QStringLiteral("blockButton"), m_content);
    connect(m_block, &QPushButton::clicked, this, &PlayerCard::_toggleBlock);
    m_report = safetyButton(QStringLiteral("reportButton"), m_content);
    styleSafety(m_report, theme::icon::flag, QStringLiteral("Report"), kDim);
    connect(m_report, &QPushButton::clicked, this, &PlayerCard::_report);
    safety->addWidget(m_block);
    safety->addStretch(1);
    safety->addWidget(m_report);
    // Decided once, when the card is built: for other accounts m_eject stays null, so users of
    // ejectButton() must expect that.
    if (account.isAdmin()) {
        m_eject = safetyButton(QStringLiteral("ejectButton"), m_content);
        styleSafety(m_eject, theme::icon::gavel, QStringLiteral("Eject"), QColor::fromRgba(theme::kAccent));
        connect(m_eject, &QPushButton::clicked, this, &PlayerCard::_eject);
        safety->addStretch(1);
        safety->addWidget(m_eject);
    }
    col->addLayout(safety);

    m_status = plainLabel(QString(), {}, m_content);
    m_status->setAlignment(Qt::AlignCenter);
    col->addWidget(m_status);

    // Starts empty; _refresh puts the friend button here once the player's account id is known.
    m_friendRow = new QHBoxLayout;
    col->addLayout(m_friendRow);
    m_stack->addWidget(m_content);

    m_left = plainLabel(QStringLiteral("Player left the match"), QStringLiteral("color:#9AA0AA;font-size:15px;"), this);
    m_left->setAlignment(Qt::AlignCenter);
    m_left->setMinimumHeight(80);
    m_stack->addWidget(m_left);

    m_notice = new Notice(this);

    connect(&game, &NetGame::changed, this, &PlayerCard::_refresh);
    connect(&account, &Account::changed, this, &PlayerCard::_refresh);
    // Has to come last, because it writes to the widgets made above. m_shown is still empty, so
    // this first pass fills in every part of the visible page.
    _refresh();
}

// Answers from the page on display, so it tells what the user sees and not what the model holds.
bool PlayerCard::playerLeft() const { return m_stack->currentWidget() == m_left; }
QString PlayerCard::leftText() const { return m_left->text(); }
QString PlayerCard::statusText() const { return m_status->text(); }
QString PlayerCard::noticeText() const { return m_notice->showing() ? m_notice->text() : QString(); }

// Values are compared as they would be displayed. A territory of 12.31 and one of 12.34 both
// become "12.3%", so a change between them alone redraws nothing.
void PlayerCard::_refresh()
{
    // A destroyed game, a missing snapshot and a player who is not in it all give null here, and
    // all lead to the "left" page.
    const HexPlayerView *p = m_game && m_game->snapshot() ? m_game->snapshot()->player(m_key) : nullptr;
    Shown now;
    if (p) {
        now.present = true;
        now.name = QString::fromStdString(p->name);
        now.pct = QString::number(p->territoryPct, 'f', 1) + QStringLiteral("%");
        now.kills = p->kills;
        now.byMe = p->allyByMe;
        now.byThem = p->allyByThem;
        now.accountId = QString::fromStdString(p->accountId);
        // Called on every pass with a player, yet it does not loop with the reply that calls
        // _refresh again: an id already asked for returns at once.
        _loadProfile(now.accountId);
        now.blockEnabled = m_account && m_account->signedIn() && !now.accountId.isEmpty() && !m_blockBusy;
        // The order matters: blockEnabled is true only if m_account is set, so it guards the
        // hasBlocked call.
        now.blocked = now.blockEnabled && m_account->hasBlocked(now.accountId);
        if (m_profile) {
            // An empty address leaves the optional unset, so the avatar is told there is no
            // picture, as in the constructor.
            if (!m_profile->avatarUrl.isEmpty())
                now.avatarUrl = m_profile->avatarUrl;
            now.theirFriends = m_profile->friends;
        }
    }
    if (m_shown && *m_shown == now)
        return;
    // Both values are taken before m_shown is overwritten. The first pass needs its own flag
    // because a new state can equal the defaults: with no alliance on either side, comparing alone
    // would leave the alliance button without text.
    const bool first = !m_shown;
    const Shown before = m_shown.value_or(Shown{});
    m_shown = now;

    if (!now.present) {
        m_stack->setCurrentWidget(m_left);
        return;
    }
    m_stack->setCurrentWidget(m_content);
    if (first || before.name != now.name || before.avatarUrl != now.avatarUrl) {
        m_avatar->setPlayer(now.avatarUrl, now.name.isEmpty() ? QStringLiteral("?") : now.name);
        m_name->setText(now.name.isEmpty() ? QStringLiteral("(unnamed)") : now.name);
    }
    m_pct->setText(now.pct);
    m_kills->setText(QString::number(now.kills));
    if (first || before.byMe != now.byMe || before.byThem != now.byThem) {
        const AllianceLook look = allianceLook(now.byMe, now.byThem);
        m_ally->setText(look.label);
        m_ally->setIcon(look.icon);
        m_ally->setFillColor(QColor::fromRgba(look.colour));
        m_status->setText(look.status);
        m_status->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(look.statusColour.name(QColor::HexArgb)));
    }
    m_block->setEnabled(now.blockEnabled);
    if (now.blocked)
        styleSafety(m_block, kVolumeOff, QStringLiteral("Blocked"), QColor::fromRgba(kGreen));
    else
        styleSafety(m_block, kBlock, QStringLiteral("Block"), kDim);

    if (!now.accountId.isEmpty() && m_account) {
        // A friend button is tied to one account id, so another id needs a new button, while a new
        // friends list is handed to the existing one. Deleting the widget also takes it out of the
        // row's layout.
        if (!m_friend || before.accountId != now.accountId) {
            delete m_friend;
            m_friend = new FriendButton(*m_account, now.accountId, now.theirFriends, m_content);
            m_friendRow->addWidget(m_friend);
        } else if (before.theirFriends != now.theirFriends) {
            m_friend->setTheirFriends(now.theirFriends);
        }
    } else if (m_friend) {
        // Without an account id there is nobody to befriend. The pointer must be cleared, as the
        // test above uses it to tell whether a button exists.
        delete m_friend;
        m_friend = nullptr;
    }
}

// Asks for a profile once per account id. The id is stored before the request starts, so refreshes
// in the meantime do not send another. A reply without a profile is not asked for again while the
// id stays the same.
void PlayerCard::_loadProfile(const QString &id)
{
    if (id.isEmpty() || id == m_requestedId || !m_account)
        return;
    m_requestedId = id;
    QCoro::connect(m_account->profileById(id), this, [this, id](std::optional<Profile> profile) {
        // Drops a late reply: if A was requested and then B, the answer for A finds B in
        // m_requestedId and must not replace B's profile.
        if (id != m_requestedId)
            return;
        m_profile = std::move(profile);
        _refresh();
    });
}

void PlayerCard::_toggleBlock()
{
    // blockEnabled is false while a request runs, so a second click cannot start another.
    if (!m_account || !m_shown || !m_shown->blockEnabled)
        return;
    // Both are copied before the _refresh below, which replaces m_shown: with m_blockBusy set it
    // computes blockEnabled, and so blocked, as false, and an unblock would turn into a block.
    const QString id = m_shown->accountId;
    const bool unblock = m_shown->blocked;
    m_blockBusy = true;
    _refresh();
    // The lambda captures nothing on purpose. It is a coroutine and may resume after the closure
    // object is gone, whereas its by-value parameters live in the coroutine's own frame.
    auto change = [](QPointer<Account> account, QString id, bool unblock) -> QCoro::Task<> {
        try {
            if (account)
                co_await (unblock ? account->unblock(id) : account->block(id));
        } catch (...) {
            // The toggle shows what the account holds afterwards; nothing else to tell.
        }
    };
    // A failed request also ends here, because the coroutine swallows exceptions, so the button is
    // released either way.
    QCoro::connect(change(m_account, id, unblock), this, [this] {
        m_blockBusy = false;
        _refresh();
    });
}

void PlayerCard::_report()
{
    const QString name = m_shown ? m_shown->name : QString();
    LeaveGameDialog::Question question;
    question.title = QStringLiteral("Report ") + name;
    question.titleSize = kFlowTitleSize;
    // The choices keep the order of kReportReasons, so one index serves both: choice 1 shows
    // "Cheating" and sends the key "cheating".
    for (const ReportReason &reason : kReportReasons)
        question.choices << QString::fromUtf8(reason.label);
    auto *d = new LeaveGameDialog(question);
    d->setObjectName(QStringLiteral("reportDialog"));
    for (int i = 0; i < d->choiceButtons().size(); ++i)
        d->choiceButtons()[i]->setObjectName(QStringLiteral("reason_") + QString::fromUtf8(kReportReasons[i].key));
    // Closing the question without a choice leaves the optional empty and sends nothing. The
    // report names the player by m_key; the name in the title is only for reading.
    connect(d, &QDialog::finished, this, [this, d] {
        const std::optional<int> chosen = d->choice();
        if (!chosen || !m_game)
            return;
        QCoro::connect(m_game->report(m_key, kReportReasons[*chosen].key), this, [this](bool ok) {
            if (ok)
                m_notice->showText(QStringLiteral("Reported. Thank you — an admin will see it."));
            else
                m_notice->showText(QStringLiteral("Couldn't file that report. Nothing was recorded."),
                                   QColor::fromRgba(kLightRed));
        });
    });
    _openOver(d);
}

void PlayerCard::_eject()
{
    // Asked again because the button's presence reflects the rights at construction, and this
    // method can also be called directly.
    if (!m_account || !m_account->isAdmin())
        return;
    const QString name = m_shown ? m_shown->name : QString();
    LeaveGameDialog::Question question;
    question.title = QStringLiteral("Remove ") + name + QStringLiteral("?");
    question.titleSize = kFlowTitleSize;
    question.message = QStringLiteral("They are dropped from this match at once and told an admin removed them. "
                                      "It does not stop them rejoining another.");
    question.button = QStringLiteral("Remove");
    auto *d = new LeaveGameDialog(question);
    d->setObjectName(QStringLiteral("ejectDialog"));
    d->button()->setObjectName(QStringLiteral("removeButton"));
    // Only an accepted question removes the player; closing it any other way changes nothing and
    // leaves the card open.
    connect(d, &QDialog::finished, this, [this](int result) {
        if (result != QDialog::Accepted || !m_game)
            return;
        m_game->eject(m_key);
        close();
    });
    _openOver(d);
}

void PlayerCard::_openOver(LeaveGameDialog *dialog)
{
    // The scrim returned here is what gets deleted later, not the dialog itself.
    DialogScrim *scrim = openInWindow(dialog, this);
    // The question is about this card's player: it goes when the card does.
    connect(this, &QObject::destroyed, scrim, &QObject::deleteLater);
    // Closing the card does not by itself destroy it, so the destroyed signal alone could come too
    // late. Both signals may arrive for one scrim, which is fine because repeated deleteLater
    // calls delete an object once.
    connect(this, &QDialog::finished, scrim, &QObject::deleteLater);
    // Sent after opening, so a listener receives a dialog that is already in place.
    emit flowDialogOpened(dialog);
}

} // namespace tessalor
