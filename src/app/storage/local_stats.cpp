#include "app/storage/local_stats.h"

#include "app/storage/preferences.h"

#include <memory>

namespace tessalor {

namespace {

const QString kDifficulties[] = {QStringLiteral("novice"), QStringLiteral("seasoned"),
                                 QStringLiteral("elite")};

// The caller's store, or the default one opened for the length of the call into `owned`.
Preferences &openStore(Preferences *given, std::unique_ptr<Preferences> &owned)
{
    if (given)
        return *given;
    owned = std::make_unique<Preferences>();
    return *owned;
}

} // namespace

QString LocalStats::_key(const QString &difficulty, const QString &field)
{
    return QStringLiteral("local_") + difficulty + QLatin1Char('_') + field;
}

LocalStats LocalStats::_read(const Preferences &store, const QString &difficulty)
{
    const auto total = [&](const char *field) {
        return store.getInt(_key(difficulty, QLatin1String(field))).value_or(0);
    };
    return LocalStats{
        .wins = total("wins"),
        .games = total("games"),
        .kills = total("kills"),
        .killscore = total("killscore"),
        .hexes = total("hexes"),
        .duration = total("duration"),
    };
}

void LocalStats::record(bool finished, int duration, int hexes, int killscore, int kills,
                        const QString &difficulty, bool won, Preferences *store)
{
    // Killscore alone does not count: it cannot be earned without a kill.
    if (!finished && kills == 0 && hexes == 0 && duration == 0)
        return;

    std::unique_ptr<Preferences> owned;
    Preferences &prefs = openStore(store, owned);
    const std::pair<const char *, std::int64_t> amounts[] = {
        {"games", finished ? 1 : 0}, {"wins", won ? 1 : 0}, {"kills", kills},
        {"killscore", killscore},    {"hexes", hexes},      {"duration", duration},
    };
    // A zero amount leaves its key untouched, so a total never earned stays absent. The rest go
    // to disk together: a match is counted whole or, if the store refuses, not at all.
    std::vector<std::pair<QString, std::int64_t>> totals;
    for (const auto &[field, amount] : amounts) {
        if (amount == 0)
            continue;
        const QString key = _key(difficulty, QLatin1String(field));
        totals.emplace_back(key, prefs.getInt(key).value_or(0) + amount);
    }
    prefs.setInts(totals); // a refusal is not the player's concern
}

LocalStatsByDifficulty LocalStats::loadAll(Preferences *store)
{
    std::unique_ptr<Preferences> owned;
    Preferences &prefs = openStore(store, owned);
    LocalStatsByDifficulty all;
    all.reserve(std::size(kDifficulties));
    for (const QString &difficulty : kDifficulties)
        all.emplace_back(difficulty, _read(prefs, difficulty));
    return all;
}

} // namespace tessalor
