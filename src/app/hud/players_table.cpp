/*
 * Converts the players of a solo match or of an online snapshot into rows whose texts are ready to
 * draw. Both paths sort by kills or by land, highest first, and leave ties in their source order.
 * The solo path lists everyone and leaves the cut to the panel. The online path first decides
 * which bots fit beside the humans, then sorts the chosen players together; it works on pointers
 * into the snapshot, which must stay unchanged during the call, while the table holds its own
 * copies.
 */
#include "app/hud/players_table.h"

#include "app/paint/player_palette.h"

#include "match/game_model.h"
#include "sim/hex_snapshot.h"

#include <algorithm>
#include <string>

namespace tessalor {

namespace {

QString killsOf(std::int64_t kills) { return kills > 0 ? QStringLiteral("☠%1").arg(kills) : QString(); }

// Unlike killsOf(), this shows zero kills too, as "☠0/10".
QString killScoreOf(std::int64_t kills, std::int64_t target) { return QStringLiteral("☠%1/%2").arg(kills).arg(target); }

using SnapshotEntry = std::pair<std::string, HexPlayerView>;

// Standing order: by kills with a kill target, else by land; stable, so ties keep snapshot order.
void byStanding(std::vector<const SnapshotEntry *> &players, bool byKills)
{
    // The comparison must stay strict: a sort needs equal players to compare as neither before the
    // other.
    std::stable_sort(players.begin(), players.end(), [byKills](const auto *a, const auto *b) {
        return byKills ? a->second.kills > b->second.kills : a->second.territoryPct > b->second.territoryPct;
    });
}

} // namespace

QString landText(double pct) { return QString::number(pct, 'f', 1) + QLatin1Char('%'); }

PlayersTable soloPlayersTable(const HexaGame &match)
{
    const bool nomad = match.mode() == GameMode::nomad;
    const std::int64_t cells = match.board.cols * match.board.rows;
    // Keeps the numbers beside the row, which carries them only as text. Sorting thus uses
    // unrounded land: 12.54 goes before 12.51 though both read "12.5%".
    struct Standing {
        PlayerRow row;
        double land = 0;
        std::int64_t kills = 0;
    };
    std::vector<Standing> all;
    all.reserve(match.players.size());
    for (const Player &p : match.players) {
        // The row's `tappable` and `mark` keep their defaults, so solo rows do not answer taps and
        // show no alliance.
        Standing s;
        // 150 of 1200 cells give 12.5; a board without cells gives 0 instead of a division by
        // zero.
        s.land = cells > 0 ? static_cast<double>(match.board.countTerritory(p.id)) / static_cast<double>(cells) * 100.0 : 0.0;
        s.kills = p.kills;
        s.row.key = std::to_string(p.id);
        s.row.name = p.name;
        s.row.colour = QColor::fromRgba(p.color);
        s.row.own = p.isHuman;
        s.row.alive = p.alive;
        s.row.out = p.eliminated;
        s.row.figure = nomad ? killScoreOf(p.kills, match.options().nomadKillTarget) : landText(s.land);
        s.row.kills = nomad ? QString() : killsOf(p.kills);
        all.push_back(std::move(s));
    }
    std::stable_sort(all.begin(), all.end(), [nomad](const Standing &a, const Standing &b) {
        return nomad ? a.kills > b.kills : a.land > b.land;
    });
    PlayersTable table;
    table.rows.reserve(all.size());
    for (Standing &s : all)
        table.rows.push_back(std::move(s.row));
    return table;
}

PlayersTable netPlayersTable(const HexSnapshotView &s, const std::optional<std::string> &myId)
{
    const bool byKills = s.nomadKillTarget > 0;
    std::vector<const SnapshotEntry *> all;
    all.reserve(s.players.size());
    for (const auto &entry : s.players)
        all.push_back(&entry);
    // Sorted before the split, so that the first bots taken below are the best ones.
    byStanding(all, byKills);

    std::vector<const SnapshotEntry *> humans, bots;
    for (const auto *e : all)
        (e->second.isBot ? bots : humans).push_back(e);
    // Seven humans leave 3 rows for bots. The comparison comes first because the unsigned
    // subtraction would wrap with more than ten humans, who all stay in the table.
    const std::size_t rowsLeft = humans.size() >= std::size_t(PlayersPanel::kMaxRows) ? 0 : PlayersPanel::kMaxRows - humans.size();
    const std::size_t shownBots = std::min(rowsLeft, bots.size());

    std::vector<const SnapshotEntry *> shown = humans;
    shown.insert(shown.end(), bots.begin(), bots.begin() + static_cast<std::ptrdiff_t>(shownBots));
    // Shown players again in standing order; the stable sort over the snapshot order keeps ties.
    std::vector<const SnapshotEntry *> ordered;
    // Matches by the address of the snapshot's entry, hence the loop by reference.
    for (const auto &entry : s.players)
        if (std::find(shown.begin(), shown.end(), &entry) != shown.end())
            ordered.push_back(&entry);
    byStanding(ordered, byKills);

    PlayersTable table;
    // With 9 bots and 3 of them shown, 6 are hidden.
    table.hiddenBots = static_cast<std::int64_t>(bots.size() - shownBots);
    for (const auto *e : ordered) {
        const HexPlayerView &p = e->second;
        PlayerRow row;
        row.key = e->first;
        row.name = QString::fromStdString(p.name);
        row.colour = QColor::fromRgba(displayColour(p.color));
        // Without `myId` no row is the own one, and every human becomes tappable.
        row.own = myId && *myId == e->first;
        row.alive = p.alive;
        row.out = p.eliminated;
        row.tappable = !row.own && !p.isBot;
        if (p.allyByMe && p.allyByThem)
            row.mark = AllianceMark::allied;
        else if (p.allyByThem)
            row.mark = AllianceMark::theyAsk;
        else if (p.allyByMe)
            row.mark = AllianceMark::waiting;
        else
            row.mark = row.tappable ? AllianceMark::more : AllianceMark::none;
        row.figure = byKills ? killScoreOf(p.kills, s.nomadKillTarget) : landText(p.territoryPct);
        row.kills = byKills ? QString() : killsOf(p.kills);
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace tessalor
