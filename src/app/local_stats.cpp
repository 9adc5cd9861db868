#include "app/local_stats.h"

#include "app/preferences.h"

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

// A zero amount leaves the key untouched, so a total never earned stays absent.
bool add(Preferences &store, const QString &key, std::int64_t amount)
{
    if (amount == 0)
        return true;
    return store.setInt(key, store.getInt(key).value_or(0) + amount);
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
    // In this order, stopping at the first total the store refuses.
    const std::pair<const char *, std::int64_t> amounts[] = {
        {"games", finished ? 1 : 0}, {"wins", won ? 1 : 0}, {"kills", kills},
        {"killscore", killscore},    {"hexes", hexes},      {"duration", duration},
    };
    for (const auto &[field, amount] : amounts) {
        if (!add(prefs, _key(difficulty, QLatin1String(field)), amount))
            return;
    }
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
