#include "app/match/net_game_screen.h"

#include "app/hud/app_theme.h"
#include "app/hud/collapsible_panel.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/direction_pad.h"
#include "app/hud/hill_hud.h"
#include "app/hud/hud_buttons.h"
#include "app/hud/leave_dialog.h"
#include "app/hud/screen_parts.h"
#include "app/net/corvalen.h"
#include "app/net/net_board_painter.h"
#include "app/net/net_game.h"
#include "app/match/player_card.h"
#include "match/game_model.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessalor {

namespace {

constexpr char16_t kHourglass = 0xe88b;  // hourglass_empty
constexpr char16_t kMoreHoriz = 0xe5d3;  // more_horiz
constexpr int kMargin = 12;

QString percentText(double pct) { return QString::number(pct, 'f', 1) + QStringLiteral("%"); }

// Standing order: by kills with a kill target, else by land; stable, so ties keep snapshot order.
std::vector<const std::pair<std::string, HexPlayerView> *> byStanding(
    std::vector<const std::pair<std::string, HexPlayerView> *> players, bool byKills)
{
    std::stable_sort(players.begin(), players.end(), [byKills](const auto *a, const auto *b) {
        return byKills ? a->second.kills > b->second.kills : a->second.territoryPct > b->second.territoryPct;
    });
    return players;
}

QString elided(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace

QString presetLabel(const std::string &key)
{
    for (const auto &p : kChatPresets)
        if (key == p.key)
            return QString::fromUtf8(p.label);
    return QString::fromStdString(key);
}

// ---- Players panel ---------------------------------------------------------------------------------

QString NetPlayersTable::moreBotsText() const
{
    return hiddenBots > 0 ? QStringLiteral("+%1 more bots").arg(hiddenBots) : QString();
}

NetPlayersTable netPlayersTable(const HexSnapshotView &s, const std::optional<std::string> &myId)
{
    const bool byKills = s.nomadKillTarget > 0;
    std::vector<const std::pair<std::string, HexPlayerView> *> all;
    all.reserve(s.players.size());
    for (const auto &entry : s.players)
        all.push_back(&entry);
    all = byStanding(std::move(all), byKills);

    std::vector<const std::pair<std::string, HexPlayerView> *> humans, bots;
    for (const auto *e : all)
        (e->second.isBot ? bots : humans).push_back(e);
    const std::size_t botSlots =
        humans.size() >= NetPlayersPanel::kMaxRows ? 0 : NetPlayersPanel::kMaxRows - humans.size();
    const std::size_t shownBots = std::min(botSlots, bots.size());

    std::vector<const std::pair<std::string, HexPlayerView> *> shown = humans;
    shown.insert(shown.end(), bots.begin(), bots.begin() + static_cast<std::ptrdiff_t>(shownBots));
    // Shown players again in standing order; the stable sort over the snapshot order keeps ties.
    std::vector<const std::pair<std::string, HexPlayerView> *> ordered;
    for (const auto &entry : s.players)
        if (std::find(shown.begin(), shown.end(), &entry) != shown.end())
            ordered.push_back(&entry);
    ordered = byStanding(std::move(ordered), byKills);

    NetPlayersTable table;
    table.hiddenBots = static_cast<std::int64_t>(bots.size() - shownBots);
    for (const auto *e : ordered) {
        const HexPlayerView &p = e->second;
        NetPlayerRow row;
        row.key = e->first;
        row.name = QString::fromStdString(p.name);
        row.colour = QColor::fromRgba(playerColor(p.color));
        row.own = myId && *myId == e->first;
        row.alive = p.alive;
        row.tappable = !row.own && !p.isBot;
        if (p.allyByMe && p.allyByThem)
            row.mark = AllianceMark::allied;
        else if (p.allyByThem)
            row.mark = AllianceMark::theyAsk;
        else if (p.allyByMe)
            row.mark = AllianceMark::waiting;
        else
            row.mark = row.tappable ? AllianceMark::more : AllianceMark::none;
        if (byKills) {
            row.figure = QStringLiteral("☠%1/%2").arg(p.kills).arg(s.nomadKillTarget);
        } else {
            row.figure = percentText(p.territoryPct);
            if (p.kills > 0)
                row.kills = QStringLiteral("☠%1").arg(p.kills);
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

NetPlayersPanel::NetPlayersPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize NetPlayersPanel::sizeHint() const
{
    const int lines = static_cast<int>(m_table.rows.size()) + (m_table.hiddenBots > 0 ? 1 : 0);
    return {kWidth, std::max(1, lines) * kRowHeight};
}

void NetPlayersPanel::setTable(NetPlayersTable table)
{
    if (table == m_table)
        return;
    const bool resized = table.rows.size() != m_table.rows.size() || (table.hiddenBots > 0) != (m_table.hiddenBots > 0);
    m_table = std::move(table);
    m_cache = QPixmap();
    if (resized)
        updateGeometry();
    update();
}

void NetPlayersPanel::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull() || m_cache.size() != (QSizeF(size()) * dpr).toSize()) {
        m_cache = QPixmap((QSizeF(size()) * dpr).toSize());
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter cp(&m_cache);
        cp.setFont(font());
        _render(cp);
    }
    QPainter(this).drawPixmap(0, 0, m_cache);
}

void NetPlayersPanel::_render(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    QFont base = font();
    base.setPixelSize(13);
    int y = 0;
    for (const NetPlayerRow &row : m_table.rows) {
        const QRectF line(0, y, width(), kRowHeight);
        const QPointF dot(7, line.center().y());
        p.setPen(row.own ? QPen(Qt::white, 2) : Qt::NoPen);
        p.setBrush(row.colour);
        p.drawEllipse(dot, 5, 5);

        QFont figureFont = base;
        figureFont.setBold(true);
        p.setFont(figureFont);
        const QFontMetrics fm(figureFont);
        int right = width();
        if (!row.kills.isEmpty()) {
            const int w = fm.horizontalAdvance(row.kills);
            p.setPen(QColor::fromRgba(theme::kAccent));
            p.drawText(QRectF(right - w, y, w, kRowHeight), Qt::AlignVCenter | Qt::AlignRight, row.kills);
            right -= w + 4;
        }
        const int fw = fm.horizontalAdvance(row.figure);
        p.setPen(QColor::fromRgba(theme::kText));
        p.drawText(QRectF(right - fw, y, fw, kRowHeight), Qt::AlignVCenter | Qt::AlignRight, row.figure);
        right -= fw + 4;

        std::optional<std::pair<char16_t, QColor>> mark;
        switch (row.mark) {
        case AllianceMark::allied: mark = {{theme::icon::handshake, QColor::fromRgba(0xFFB2FF59)}}; break;
        case AllianceMark::theyAsk: mark = {{theme::icon::handshake, QColor::fromRgba(0xFFFFD54F)}}; break;
        case AllianceMark::waiting: mark = {{kHourglass, QColor(255, 255, 255, 97)}}; break;
        case AllianceMark::more: mark = {{kMoreHoriz, QColor(255, 255, 255, 97)}}; break;
        case AllianceMark::none: break;
        }
        if (mark) {
            p.setFont(theme::iconFont(14));
            p.setPen(mark->second);
            p.drawText(QRectF(right - 16, y, 16, kRowHeight), Qt::AlignCenter, theme::iconText(mark->first));
            right -= 18;
        }

        QFont nameFont = base;
        nameFont.setBold(row.own);
        p.setFont(nameFont);
        QColor nameColour = QColor::fromRgba(theme::kText);
        if (!row.alive)
            nameColour.setAlphaF(0.4);
        p.setPen(nameColour);
        const QRectF nameRect(18, y, std::max(0, right - 20), kRowHeight);
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, elided(row.name, nameFont, int(nameRect.width())));
        y += kRowHeight;
    }
    if (m_table.hiddenBots > 0) {
        QFont small = base;
        small.setPixelSize(12);
        p.setFont(small);
        p.setPen(QColor::fromRgba(theme::kTextDim));
        p.drawText(QRectF(18, y, width() - 18, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft, m_table.moreBotsText());
    }
}

void NetPlayersPanel::mousePressEvent(QMouseEvent *event)
{
    const int row = static_cast<int>(event->position().y()) / kRowHeight;
    m_pressedRow.reset();
    if (row >= 0 && row < static_cast<int>(m_table.rows.size()) && m_table.rows[std::size_t(row)].tappable)
        m_pressedRow = row;
    event->accept(); // a solid surface: presses do not steer
}

void NetPlayersPanel::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = static_cast<int>(event->position().y()) / kRowHeight;
    if (m_pressedRow && *m_pressedRow == row && rect().contains(event->position().toPoint()))
        emit rowTapped(m_table.rows[std::size_t(row)].key);
    m_pressedRow.reset();
    event->accept();
}

// ---- Mini-map host --------------------------------------------------------------------------------

namespace {

// The board and its minimap as the game draws them.
class PainterDrawer : public NetBoardDrawer {
public:
    explicit PainterDrawer(const NetGame &game) : m_board(game) {}
    void paintBoard(QPainter &p, const NetGame &, QPointF offset, QSizeF size) override
    {
        p.save();
        p.translate(offset);
        m_board.paint(p, size);
        p.restore();
    }
    void paintMiniMap(QPainter &p, const NetGame &game, QSizeF size, QRectF viewport) override
    {
        tessalor::NetMiniMapPainter(game, viewport).paint(p, size);
    }

private:
    tessalor::NetBoardPainter m_board;
};

class MiniMapView : public QWidget {
public:
    MiniMapView(NetGame &game, std::function<NetBoardDrawer *()> drawer, QWidget *parent)
        : QWidget(parent), m_game(game), m_drawer(std::move(drawer))
    {
        setFixedSize(kSize);
    }
    static constexpr QSize kSize{140, 105};
    QSize sizeHint() const override { return kSize; }
    QRectF viewport;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 90));
        if (NetBoardDrawer *d = m_drawer())
            d->paintMiniMap(p, m_game, QSizeF(size()), viewport);
    }

private:
    NetGame &m_game;
    std::function<NetBoardDrawer *()> m_drawer;
};

QLabel *textLabel(const QString &text, int px, QColor colour, bool bold = false, QWidget *parent = nullptr)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// A translucent dark box behind HUD pieces.
class HudBox : public QWidget {
public:
    explicit HudBox(QWidget *parent = nullptr, QColor fill = QColor(16, 18, 23, 215)) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 30), 1));
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }

private:
    QColor m_fill;
};

// The dimmed layer under the end card; it swallows the pointer.
class DimLayer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 150)); }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
};

} // namespace

// ---- The screen ------------------------------------------------------------------------------------

NetGameScreen::NetGameScreen(std::unique_ptr<NetGame> game, Account *account, std::optional<QString> league,
                             bool showPad, QWidget *parent, NetGameScreenHooks hooks)
    : QWidget(parent), m_game(std::move(game)), m_account(account), m_league(std::move(league)),
      m_showPad(showPad), m_hooks(std::move(hooks))
{
    m_startedAt.start();
    m_drawer = std::make_unique<PainterDrawer>(*m_game);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(480, 360);

    m_centre = textLabel(QString(), 18, QColor::fromRgba(theme::kText), false, this);
    m_centre->setAlignment(Qt::AlignCenter);
    m_centre->setWordWrap(true);

    _buildHud();
    _buildChat();
    connect(m_game.get(), &NetGame::changed, this, &NetGameScreen::_onChanged);
    _onChanged();
}

NetGameScreen::~NetGameScreen()
{
    _recordStats();
    if (m_leaveDialog)
        m_leaveDialog->disconnect(this);
    if (m_chatField)
        m_chatField->removeEventFilter(this);
    m_game->dispose();
}

void NetGameScreen::setBoardDrawer(std::unique_ptr<NetBoardDrawer> drawer)
{
    m_drawer = std::move(drawer);
    update();
}

QPointF NetGameScreen::camera() const
{
    const auto &pos = m_game->displayPos() ? m_game->displayPos() : m_game->predictedPos();
    return pos ? QPointF(pos->x, pos->y) : QPointF();
}

void NetGameScreen::_buildHud()
{
    m_miniMap = new MiniMapView(*m_game, [this] { return m_drawer.get(); }, nullptr);
    m_mapPanel = new CollapsiblePanel(QStringLiteral("hud_map_collapsed"), theme::icon::map, QStringLiteral("Map"),
                                      m_miniMap, this);

    m_players = new NetPlayersPanel(nullptr);
    connect(m_players, &NetPlayersPanel::rowTapped, this, &NetGameScreen::_openPlayerCard);
    m_playersBox = new CollapsiblePanel(QStringLiteral("hud_players_collapsed"), theme::icon::people,
                                        QStringLiteral("Players"), m_players, this);

    m_hill = new HillHud(this);
    m_hill->hide();

    m_pad = new DirectionPad([this](double angle) { m_game->steer(angle); }, [this] { m_game->stop(); }, this);
    m_pad->hide();

    m_leave = new HudIconButton(theme::icon::close, this);
    m_leave->setObjectName(QStringLiteral("leaveButton"));
    connect(m_leave, &QAbstractButton::clicked, this, &NetGameScreen::_askLeave);

    m_mine = new MineButton(this);
    connect(m_mine, &QAbstractButton::clicked, this, [this] { m_game->placeMine(); });
    m_boost = new BoostButton(this);
    connect(m_boost, &QAbstractButton::clicked, this, [this] { m_game->useBoost(); });

    auto *banner = new HudBox(this);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(14, 8, 10, 8);
    bannerRow->addWidget(iconLabel(theme::icon::close, 22, QColor::fromRgba(theme::kAccent), banner));
    auto *bannerText = new QVBoxLayout;
    bannerText->setSpacing(0);
    bannerText->addWidget(textLabel(QStringLiteral("You're out"), 15, QColor::fromRgba(theme::kText), true, banner));
    bannerText->addWidget(textLabel(QStringLiteral("Watching the rest of the match"), 12,
                                    QColor::fromRgba(theme::kTextDim), false, banner));
    bannerRow->addLayout(bannerText);
    auto *bannerLeave = new QPushButton(QStringLiteral("Leave"), banner);
    bannerLeave->setObjectName(QStringLiteral("bannerLeave"));
    bannerLeave->setFlat(true);
    bannerLeave->setFocusPolicy(Qt::NoFocus);
    connect(bannerLeave, &QPushButton::clicked, this, &NetGameScreen::_askLeave);
    bannerRow->addWidget(bannerLeave);
    m_banner = banner;
    m_banner->hide();

    for (QWidget *w : {static_cast<QWidget *>(m_mapPanel), static_cast<QWidget *>(m_playersBox),
                       static_cast<QWidget *>(m_leave), static_cast<QWidget *>(m_mine),
                       static_cast<QWidget *>(m_boost)})
        w->hide();
}

void NetGameScreen::_buildChat()
{
    m_chatLines = new QWidget(this);
    m_chatLines->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chatLinesColumn = new QVBoxLayout(m_chatLines);
    m_chatLinesColumn->setContentsMargins(0, 0, 0, 0);
    m_chatLinesColumn->setSpacing(3);
    m_chatLines->hide();

    auto *button = new QPushButton(glyphIcon(theme::icon::chat, Qt::white), QStringLiteral("Say something   Enter"), this);
    button->setObjectName(QStringLiteral("chatButton"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton{background:rgba(16,18,23,200);color:#ECEFF1;border:1px solid "
                                         "rgba(255,255,255,40);border-radius:16px;padding:6px 14px;}"));
    connect(button, &QPushButton::clicked, this, &NetGameScreen::_openChat);
    m_chatButton = button;
    m_chatButton->hide();

    auto *panel = new HudBox(this, QColor(16, 18, 23, 235));
    panel->setObjectName(QStringLiteral("chatPanel"));
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(12, 8, 12, 10);
    col->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(theme::icon::pause, 16, QColor::fromRgba(kGold), panel));
    header->addWidget(textLabel(QStringLiteral("Stopped while you talk"), 13, QColor::fromRgba(kGold), true, panel));
    header->addStretch(1);
    auto *close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("chatClose"));
    close->setIcon(glyphIcon(theme::icon::close, Qt::white));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &NetGameScreen::_closeChat);
    header->addWidget(close);
    col->addLayout(header);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const ChatPreset &preset : kChatPresets) {
        auto *chip = new QPushButton(QString::fromUtf8(preset.label), panel);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(QStringLiteral("QPushButton{background:#252933;color:#ECEFF1;border-radius:12px;padding:4px 10px;}"
                                           "QPushButton:hover{background:#33404F;}"));
        const std::string key = preset.key;
        connect(chip, &QPushButton::clicked, this, [this, key] {
            m_game->sendPreset(key);
            _closeChat();
        });
        chips->addWidget(chip);
        m_presetChips.append(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);

    auto *line = new QHBoxLayout;
    m_chatField = new QLineEdit(panel);
    m_chatField->setObjectName(QStringLiteral("chatField"));
    m_chatField->setMaxLength(200);
    m_chatField->installEventFilter(this);
    line->addWidget(m_chatField, 1);
    m_chatSend = new QToolButton(panel);
    m_chatSend->setObjectName(QStringLiteral("chatSend"));
    m_chatSend->setIcon(glyphIcon(theme::icon::send, QColor::fromRgba(theme::kAccent)));
    m_chatSend->setFocusPolicy(Qt::NoFocus);
    connect(m_chatSend, &QToolButton::clicked, this, &NetGameScreen::_submitChat);
    line->addWidget(m_chatSend);
    col->addLayout(line);
    auto *note = textLabel(QStringLiteral("Start with /a to say it to allies only. Closing leaves you stopped — steer when ready."),
                           11, QColor::fromRgba(theme::kTextDim), false, panel);
    note->setWordWrap(true);
    col->addWidget(note);
    m_chatPanel = panel;
    m_chatPanel->hide();
}

QString NetGameScreen::centreText() const { return m_centre->isVisible() ? m_centre->text() : QString(); }

QStringList NetGameScreen::chatOverlayLines() const
{
    QStringList out;
    for (const QLabel *l : m_chatLines->findChildren<QLabel *>(QStringLiteral("chatLine")))
        out << l->text();
    return out;
}

std::pair<QString, QString> NetGameScreen::endTexts() const
{
    if (!m_endTitle)
        return {};
    return {m_endTitle->text(), m_endMessage->text()};
}

QString NetGameScreen::endMessage(const QString &mode, bool won, const std::optional<QString> &winner)
{
    if (!won && !winner)
        return QStringLiteral("No one made it out — the arena stands empty.");
    struct Line {
        const char *mode;
        const char *won;
        const char *lost;
    };
    static constexpr Line lines[] = {
        {"captureFlag", "You captured every rival flag and reign supreme!", " captured the last flag and claimed the arena."},
        {"floorIsLava", "All your rivals drank the lava. You alone remain on solid ground!",
         " found the last safe ground. The lava took the rest."},
        {"kingOfHill", "You held the crown to the last second. Long may you reign!", " held the crown and took the throne."},
        {"nomad", "No land, no mercy — you out-hunted them all!", " hunted their way to the kill target."},
        {"elimination", "One life, no mistakes — you eliminated all rivals!", " was the last one standing."},
        {"conquest", "You out-conquered every rival and own the map!", " conquered the arena."},
    };
    for (const Line &l : lines)
        if (mode == QLatin1String(l.mode))
            return won ? QString::fromUtf8(l.won) : *winner + QString::fromUtf8(l.lost);
    return won ? QStringLiteral("You out-conquered every rival and own the map!")
               : *winner + QStringLiteral(" was the last one standing.");
}

void NetGameScreen::_onChanged()
{
    if (m_closing)
        return;
    const NetGame &g = *m_game;
    Phase phase = Phase::playing;
    if (g.status() == NetStatus::error)
        phase = Phase::error;
    else if (!g.predictedPos() || !g.snapshot())
        phase = Phase::connecting;

    if (phase != Phase::playing) {
        const QString text = phase == Phase::error
                                 ? g.errorTitle().value_or(QStringLiteral("Disconnected")) + QStringLiteral("\n") +
                                       g.error().value_or(QString())
                                 : QStringLiteral("Connecting…");
        if (m_phase != phase || m_centre->text() != text) {
            m_centre->setText(text);
            m_centre->show();
            m_centre->raise();
            for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (w != m_centre && !qobject_cast<QDialog *>(w))
                    w->hide();
            m_phase = phase;
            update();
        }
        return;
    }

    const bool entering = m_phase != Phase::playing;
    m_phase = Phase::playing;
    if (entering) {
        m_centre->hide();
        m_mapPanel->show();
        m_playersBox->show();
        m_leave->show();
        m_mine->show();
        m_boost->show();
        m_chatLines->show();
    }

    const HexSnapshotView &s = *g.snapshot();
    m_players->setTable(netPlayersTable(s, g.myId()));

    if (g.hillCells().empty()) {
        m_hill->hide();
    } else {
        HillHudState hill;
        for (const auto &[key, p] : s.players) {
            if (s.hillHolder >= 0 && p.id == s.hillHolder) {
                hill.holderName = QString::fromStdString(p.name);
                hill.holderColour = QColor::fromRgba(playerColor(p.color));
                hill.isYou = g.myId() && *g.myId() == key;
                break;
            }
        }
        hill.holdTime = s.hillHeld;
        hill.holdTarget = s.hillHoldSeconds;
        hill.graceLeft = s.hillGraceLeft;
        m_hill->setState(hill); // repaints only on a change
        m_hill->show();
    }

    const HexPlayerView *self = g.self();
    const double boostTime = self ? self->boostTime : 0;
    const std::int64_t stored = self ? self->storedBoosts : 0;
    m_boost->setState({.lit = boostTime > 0 || stored > 0,
                       .secondsLeft = boostTime > 0 ? static_cast<int>(std::ceil(boostTime)) : 0,
                       .stored = stored});
    m_mine->setCounts(self ? self->minesAvailable : 0, self ? self->minesEarned : 0);

    const bool chatting = g.chatting();
    m_pad->setVisible(m_showPad && !chatting);
    m_banner->setVisible(g.eliminated() && g.status() != NetStatus::gameOver);
    if (chatting != m_lastChatting || entering) {
        m_chatPanel->setVisible(chatting);
        m_chatButton->setVisible(!chatting);
        const bool signedIn = m_account && m_account->signedIn();
        m_chatField->setEnabled(signedIn);
        m_chatSend->setEnabled(signedIn);
        m_chatField->setPlaceholderText(signedIn ? QStringLiteral("Say something") : QStringLiteral("Sign in to type"));
        m_lastChatting = chatting;
    }

    // Chat lines: rebuilt only when the last four changed.
    const auto &lines = g.chatLines();
    const std::size_t from = lines.size() > 4 ? lines.size() - 4 : 0;
    std::vector<ChatLine> lastFour(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
    if (lastFour != m_shownChat || entering) {
        m_shownChat = std::move(lastFour);
        clearLayout(m_chatLinesColumn);
        for (const ChatLine &l : m_shownChat) {
            auto *box = new HudBox(m_chatLines, QColor(16, 18, 23, 170));
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(8, 3, 8, 3);
            row->setSpacing(0);
            if (l.scope == "allies")
                row->addWidget(textLabel(QStringLiteral("[allies] "), 12, QColor::fromRgba(kBoosterGreen), true, box));
            const QString message = l.preset ? presetLabel(*l.preset) : QString::fromStdString(l.text.value_or(""));
            auto *text = textLabel(QString::fromStdString(l.name) + QStringLiteral(": ") + message, 12,
                                   QColor::fromRgba(theme::kText), false, box);
            text->setObjectName(QStringLiteral("chatLine"));
            row->addWidget(text);
            row->addStretch(1);
            m_chatLinesColumn->addWidget(box);
            box->show(); // counted in the column's height now, not once the event loop shows it
        }
    }

    if (g.status() == NetStatus::gameOver)
        _showEndCard();

    _layout(); // geometry that did not change costs nothing; panels resize as they fold
    if (auto *map = static_cast<MiniMapView *>(m_miniMap); g.predictedPos()) {
        map->viewport = QRectF(g.predictedPos()->x - width() / 2.0, g.predictedPos()->y - height() / 2.0, width(), height());
        if (m_drawer)
            map->update();
    }
    update(); // the board moves every frame
}

void NetGameScreen::_layout()
{
    const int W = width();
    const int H = height();
    m_centre->setGeometry(rect().adjusted(24, 0, -24, 0));

    const QSize mapSize = m_mapPanel->sizeHint();
    m_mapPanel->setGeometry(W - kMargin - mapSize.width(), kMargin, mapSize.width(), mapSize.height());
    const QSize playersSize = m_playersBox->sizeHint();
    m_playersBox->setGeometry(kMargin, kMargin, playersSize.width(), playersSize.height());
    const QSize hillSize = m_hill->sizeHint();
    m_hill->setGeometry(kMargin, kMargin + playersSize.height() + 8, hillSize.width(), hillSize.height());

    int bottom = H - kMargin;
    if (m_pad->isVisible()) {
        const QSize padSize = m_pad->sizeHint();
        m_pad->setGeometry(kMargin, bottom - padSize.height(), padSize.width(), padSize.height());
        bottom -= padSize.height() + 8;
    }
    m_leave->setGeometry(kMargin, bottom - HudIconButton::kDiameter, HudIconButton::kDiameter, HudIconButton::kDiameter);

    const int d = HudActionButton::kDiameter;
    m_boost->setGeometry(W - kMargin - d, H - kMargin - d, d, d);
    m_mine->setGeometry(W - kMargin - 2 * d - 12, H - kMargin - d, d, d);

    const QSize bannerSize = m_banner->sizeHint();
    m_banner->setGeometry((W - bannerSize.width()) / 2, kMargin, bannerSize.width(), bannerSize.height());

    // The chat sits beside the leave button; while chatting it widens to the right edge.
    const int chatLeft = kMargin + HudIconButton::kDiameter + 10;
    const bool chatting = m_game->chatting();
    const int chatRight = chatting ? W - kMargin : W - kMargin - 2 * d - 24;
    const int chatWidth = std::max(160, chatRight - chatLeft);
    int y = H - kMargin;
    if (chatting) {
        const int h = m_chatPanel->heightForWidth(chatWidth) > 0 ? m_chatPanel->heightForWidth(chatWidth)
                                                                 : m_chatPanel->sizeHint().height();
        m_chatPanel->setGeometry(chatLeft, y - h, chatWidth, h);
        y -= h + 6;
    } else {
        const QSize b = m_chatButton->sizeHint();
        m_chatButton->setGeometry(chatLeft, y - b.height(), b.width(), b.height());
        y -= b.height() + 6;
    }
    const int linesHeight = m_chatLines->sizeHint().height();
    m_chatLines->setGeometry(chatLeft, y - linesHeight, std::min(chatWidth, 420), linesHeight);
    if (m_endCard)
        m_endCard->setGeometry(rect());
}

void NetGameScreen::_showEndCard()
{
    _recordStats();
    if (m_endCard)
        return;
    const NetGame &g = *m_game;
    std::optional<QString> winner;
    if (g.result() && g.result()->is_object()) {
        const auto it = g.result()->find("winner");
        if (it != g.result()->end() && it->is_string())
            winner = QString::fromStdString(it->get<std::string>());
    }
    const bool won = g.iWon();
    char16_t icon = theme::icon::flag;
    QColor colour(158, 158, 158);
    QString title = QStringLiteral("Game Over");
    if (won) {
        icon = theme::icon::emojiEvents;
        colour = QColor::fromRgba(kGold);
        title = QStringLiteral("Victory!");
    } else if (winner) {
        icon = theme::icon::close;
        colour = QColor::fromRgba(theme::kAccent);
        title = QStringLiteral("Defeat");
    }
    const QString id = QString::fromStdString(g.moduleId());
    const QStringList parts = id.split(QLatin1Char('.'));
    const QString mode = parts.size() >= 2 ? parts[1] : QString();

    auto *layer = new DimLayer(this);
    layer->setObjectName(QStringLiteral("endCard"));
    auto *outer = new QVBoxLayout(layer);
    outer->setAlignment(Qt::AlignCenter);
    auto *card = new HudBox(layer, QColor::fromRgba(theme::kSurface));
    card->setFixedWidth(360);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(10);
    auto *iconL = iconLabel(icon, 56, colour, card);
    iconL->setAlignment(Qt::AlignCenter);
    col->addWidget(iconL, 0, Qt::AlignHCenter);
    m_endTitle = textLabel(title, 28, colour, true, card);
    m_endTitle->setAlignment(Qt::AlignCenter);
    col->addWidget(m_endTitle);
    m_endMessage = textLabel(endMessage(mode, won, winner), 14, colour, false, card);
    m_endMessage->setAlignment(Qt::AlignCenter);
    m_endMessage->setWordWrap(true);
    col->addWidget(m_endMessage);
    auto *menu = new QPushButton(glyphIcon(theme::icon::home, Qt::white), QStringLiteral("Menu"), card);
    menu->setObjectName(QStringLiteral("menuButton"));
    connect(menu, &QPushButton::clicked, this, &NetGameScreen::_close);
    col->addWidget(menu, 0, Qt::AlignHCenter);
    outer->addWidget(card, 0, Qt::AlignCenter);
    m_endCard = layer;
    m_endCard->setGeometry(rect());
    m_endCard->show();
    m_endCard->raise();
}

void NetGameScreen::_recordStats()
{
    if (m_statsRecorded)
        return;
    m_statsRecorded = true;
    if (!m_account || !m_account->signedIn() || !m_league)
        return;
    NetMatchRecord r;
    r.completed = m_game->status() == NetStatus::gameOver;
    r.won = r.completed && m_game->iWon();
    r.duration = m_startedAt.elapsed() / 1000;
    r.hexes = m_game->myHexes();
    r.killScore = m_game->myKillScore();
    r.kills = m_game->myKills();
    r.league = *m_league;
    if (m_hooks.recordResult) {
        m_hooks.recordResult(r);
        return;
    }
    // The account outlives the screen (it belongs to the menu); the call never fails.
    QCoro::connect(m_account->recordResult(r.completed, r.duration, r.hexes, r.killScore, r.kills, r.league, r.won),
                   m_account.data(), [] {});
}

void NetGameScreen::_close()
{
    if (m_closing)
        return;
    m_closing = true;
    _recordStats();
    m_game->dispose();
    emit closed();
}

void NetGameScreen::_askLeave()
{
    if (m_leaveDialog)
        return;
    m_leaveDialog = askToLeave(this, QStringLiteral("You will disconnect from the match."), [this](bool leave) {
        m_leaveDialog = nullptr;
        if (leave) {
            _close();
            return;
        }
        // The keys go back where they were: to the chat field mid-sentence, else to the board.
        (m_game->chatting() ? static_cast<QWidget *>(m_chatField) : this)->setFocus(Qt::OtherFocusReason);
    });
    _releaseKeysBehind(scrimOf(m_leaveDialog));
}

void NetGameScreen::_releaseKeysBehind(DialogScrim *scrim)
{
    if (!scrim)
        return;
    connect(scrim, &DialogScrim::keyReleased, this, [this](int key) {
        if (m_heldKeys.removeAll(key) > 0 && !m_game->chatting())
            m_game->stop();
    });
}

bool NetGameScreen::handleBack()
{
    _askLeave();
    return true;
}

void NetGameScreen::_openChat()
{
    m_game->openChat();
    _onChanged();
    QPointer<NetGameScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_closing && self->m_game->chatting())
            self->m_chatField->setFocus(Qt::OtherFocusReason);
    });
}

void NetGameScreen::_closeChat()
{
    if (!m_game->chatting())
        return;
    m_game->closeChat();
    setFocus(Qt::OtherFocusReason);
    _onChanged();
}

void NetGameScreen::_submitChat()
{
    const QString text = m_chatField->text();
    if (text.trimmed().isEmpty() || !m_chatField->isEnabled())
        return;
    m_game->say(text);
    m_chatField->clear();
    _closeChat();
}

void NetGameScreen::_openPlayerCard(const std::string &key)
{
    if (m_hooks.openPlayerCard) {
        m_hooks.openPlayerCard(key);
        return;
    }
    if (!m_account)
        return;
    // Over the match inside its window, as the leave confirmation is: a tap outside closes it.
    auto *card = new PlayerCard(*m_account, *m_game, key);
    DialogScrim *scrim = openInWindow(card, this);
    connect(this, &QObject::destroyed, scrim, &QObject::deleteLater);
    connect(card, &QDialog::finished, this, [this] { setFocus(Qt::OtherFocusReason); });
    _releaseKeysBehind(scrim);
}

bool NetGameScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The field keeps Escape and Enter to itself: an Enter that reached the board after sending
    // would open the chat again.
    if (watched == m_chatField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            _closeChat();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            _submitChat();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

std::optional<double> steeringAngle(int key)
{
    constexpr double pi = std::numbers::pi;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_D: return 0.0;
    case Qt::Key_Left:
    case Qt::Key_A: return pi;
    case Qt::Key_Up:
    case Qt::Key_W: return 5 * pi / 3;
    case Qt::Key_Down:
    case Qt::Key_S:
    case Qt::Key_E: return pi / 3;
    case Qt::Key_Q: return 4 * pi / 3;
    default: return std::nullopt;
    }
}

} // namespace

void NetGameScreen::keyPressEvent(QKeyEvent *event)
{
    if (m_game->chatting()) {
        if (event->key() == Qt::Key_Escape)
            _closeChat();
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        _askLeave();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        _openChat();
    } else if (key == Qt::Key_1) {
        m_game->placeMine();
    } else if (key == Qt::Key_2) {
        m_game->useBoost();
    } else if (const auto angle = steeringAngle(key)) {
        if (!event->isAutoRepeat()) {
            if (!m_heldKeys.contains(key))
                m_heldKeys.append(key);
            m_game->steer(*angle);
        }
    } else {
        QWidget::keyPressEvent(event);
    }
}

void NetGameScreen::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        m_heldKeys.removeAll(event->key());
    if (!event->isAutoRepeat() && !m_game->chatting() && steeringAngle(event->key()))
        m_game->stop();
    else
        QWidget::keyReleaseEvent(event);
}

void NetGameScreen::pointerDown(int id, QPointF pos)
{
    _closeChat();
    if (m_activePointer)
        return;
    m_activePointer = id;
    m_pointerDownAt = pos;
    m_dragged = false;
    _steerToward(pos);
}

void NetGameScreen::pointerMove(int id, QPointF pos)
{
    if (m_activePointer != id)
        return;
    if (QLineF(pos, m_pointerDownAt).length() > kDragThreshold)
        m_dragged = true;
    _steerToward(pos);
}

void NetGameScreen::pointerUp(int id)
{
    if (m_activePointer != id)
        return;
    m_activePointer.reset();
    if (m_dragged)
        m_game->stop();
}

void NetGameScreen::pointerCancel(int id)
{
    if (m_activePointer == id)
        m_activePointer.reset();
}

void NetGameScreen::_steerToward(QPointF pos)
{
    const QPointF v = pos - QPointF(width() / 2.0, height() / 2.0);
    if (std::hypot(v.x(), v.y()) > kDeadCentre)
        m_game->steer(std::atan2(v.y(), v.x()));
}

void NetGameScreen::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        pointerDown(kMousePointer, event->position());
}

void NetGameScreen::mouseMoveEvent(QMouseEvent *event) { pointerMove(kMousePointer, event->position()); }

void NetGameScreen::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pointerUp(kMousePointer);
}

void NetGameScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(theme::kBackground));
    if (m_phase != Phase::playing || !m_drawer)
        return;
    // The camera lands on whole device pixels: the painter keeps the board's cells and tails
    // between frames only under such a translation, and redraws all of them otherwise.
    const QPointF exact = QPointF(width() / 2.0, height() / 2.0) - camera();
    const qreal dpr = devicePixelRatioF();
    const QPointF offset(std::round(exact.x() * dpr) / dpr, std::round(exact.y() * dpr) / dpr);
    p.setClipRect(rect());
    m_drawer->paintBoard(p, *m_game, offset, QSizeF(size()));
}

void NetGameScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layout();
}

void NetGameScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    _layout();
}

} // namespace tessalor
