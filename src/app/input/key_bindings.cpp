/*
 * Keeps the table of which keys trigger which match action and carries it to and from the device
 * preferences. Loading starts from the built-in keys and replaces them action by action, so a
 * missing or unreadable entry affects that one action alone. A lookup goes from a key to an action
 * and from there to a direction, and the scan order of kGameActions settles who gets a shared key.
 */
#include "app/input/key_bindings.h"

#include "app/storage/preferences.h"

#include <QKeySequence>
#include <QStringList>

#include <algorithm>

namespace tessalor {

// These strings end up in storage: prefKey() builds the preference key from them. Change one and
// load() no longer finds the entry saved under the old string, so that action falls back to its
// default keys.
std::string_view name(GameAction a)
{
    switch (a) {
    case GameAction::steerEast: return "steerEast";
    case GameAction::steerNorthEast: return "steerNorthEast";
    case GameAction::steerNorthWest: return "steerNorthWest";
    case GameAction::steerWest: return "steerWest";
    case GameAction::steerSouthWest: return "steerSouthWest";
    case GameAction::steerSouthEast: return "steerSouthEast";
    case GameAction::boost: return "boost";
    case GameAction::mine: return "mine";
    case GameAction::pause: return "pause";
    case GameAction::chat: return "chat";
    case GameAction::leave: return "leave";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new action is missing above.
    return "?";
}

QString title(GameAction a)
{
    switch (a) {
    case GameAction::steerEast: return QStringLiteral("Steer east");
    case GameAction::steerNorthEast: return QStringLiteral("Steer north-east");
    case GameAction::steerNorthWest: return QStringLiteral("Steer north-west");
    case GameAction::steerWest: return QStringLiteral("Steer west");
    case GameAction::steerSouthWest: return QStringLiteral("Steer south-west");
    case GameAction::steerSouthEast: return QStringLiteral("Steer south-east");
    case GameAction::boost: return QStringLiteral("Boost");
    case GameAction::mine: return QStringLiteral("Lay a mine");
    case GameAction::pause: return QStringLiteral("Pause");
    case GameAction::chat: return QStringLiteral("Chat");
    case GameAction::leave: return QStringLiteral("Leave");
    }
    return {};
}

std::optional<HexDir> directionOf(GameAction a)
{
    switch (a) {
    case GameAction::steerEast: return HexDir::e;
    case GameAction::steerNorthEast: return HexDir::ne;
    case GameAction::steerNorthWest: return HexDir::nw;
    case GameAction::steerWest: return HexDir::w;
    case GameAction::steerSouthWest: return HexDir::sw;
    case GameAction::steerSouthEast: return HexDir::se;
    default: return std::nullopt;
    }
}

QString keyText(int key)
{
    if (key == 0)
        return {};
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

KeyBindings KeyBindings::defaults()
{
    KeyBindings b;
    // Replaces the whole row; a key left out becomes 0, the empty slot, so boost ends up as
    // {Key_2, 0, 0}.
    const auto put = [&b](GameAction a, int first, int second = 0, int third = 0) {
        b.m_keys[static_cast<std::size_t>(a)] = {first, second, third};
    };
    put(GameAction::steerEast, Qt::Key_D, Qt::Key_Right);
    put(GameAction::steerNorthEast, Qt::Key_W, Qt::Key_Up);
    put(GameAction::steerNorthWest, Qt::Key_Q);
    put(GameAction::steerWest, Qt::Key_A, Qt::Key_Left);
    put(GameAction::steerSouthWest, Qt::Key_Z);
    put(GameAction::steerSouthEast, Qt::Key_S, Qt::Key_Down, Qt::Key_E);
    put(GameAction::boost, Qt::Key_2);
    put(GameAction::mine, Qt::Key_1);
    put(GameAction::pause, Qt::Key_P);
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
    // listed.
    put(GameAction::chat, Qt::Key_Return, Qt::Key_Enter);
    put(GameAction::leave, Qt::Key_Escape);
    return b;
}

namespace {

QString prefKey(GameAction a) { return QStringLiteral("keys_") + QLatin1String(name(a).data(), static_cast<qsizetype>(name(a).size())); }

// "68 16777236" → {D, Right}; none for anything that is not up to kSlots key codes.
std::optional<KeyBindings::Keys> parseKeys(const QString &text)
{
    // A text without any code gives three empty slots, not nullopt. That is what save() writes for
    // an action whose keys were all cleared, so it does not get its defaults back.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() > static_cast<qsizetype>(KeyBindings::kSlots))
        return std::nullopt;
    KeyBindings::Keys keys{};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int key = parts[i].toInt(&ok);
        // One bad code rejects the whole entry. Zero is refused because it marks an empty slot,
        // and the upper bound also shuts out key codes combined with modifier bits.
        if (!ok || key <= 0 || key >= Qt::Key_unknown)
            return std::nullopt;
        keys[static_cast<std::size_t>(i)] = key;
    }
    return keys;
}

} // namespace

KeyBindings KeyBindings::load(const Preferences &prefs)
{
    KeyBindings b = defaults();
    for (GameAction a : kGameActions)
        if (const auto text = prefs.getString(prefKey(a)))
            if (const auto keys = parseKeys(*text))
                b.m_keys[static_cast<std::size_t>(a)] = *keys;
    return b;
}

KeyBindings KeyBindings::stored() { return load(Preferences()); }

bool KeyBindings::save(Preferences &prefs) const
{
    // Strings, one per action: the store writes several values in one trip only for integers,
    // so each action is its own write.
    for (GameAction a : kGameActions) {
        QStringList parts;
        // Empty slots are dropped, so gaps close up: {0, 68, 0} is written as "68" and comes back
        // as {68, 0, 0}. The lookups give the same answers, but operator== sees a difference.
        for (int key : keys(a))
            if (key != 0)
                parts << QString::number(key);
        // A refused write ends the loop; the actions before it already have their new entries.
        if (!prefs.setString(prefKey(a), parts.join(QLatin1Char(' '))))
            return false;
    }
    return true;
}

// A slot past the end is ignored. The key itself is not checked: it may be shared with another
// action, but one outside the range of parseKeys() would make load() drop the action's whole
// entry.
void KeyBindings::setKey(GameAction a, std::size_t slot, int key)
{
    if (slot < kSlots)
        m_keys[static_cast<std::size_t>(a)][slot] = key;
}

std::optional<GameAction> KeyBindings::actionFor(int key) const
{
    // Without this, 0 would match the first empty slot; with the default keys that is the third
    // one of steerEast.
    if (key == 0)
        return std::nullopt;
    for (GameAction a : kGameActions) {
        const Keys &k = keys(a);
        if (std::find(k.begin(), k.end(), key) != k.end())
            return a;
    }
    return std::nullopt;
}

std::optional<HexDir> KeyBindings::directionFor(int key) const
{
    const auto a = actionFor(key);
    return a ? directionOf(*a) : std::nullopt;
}

// Sharing is seen from both sides: if mine is also given the P key, conflicts(mine) holds pause
// and conflicts(pause) holds mine. Empty slots do not count as shared.
std::vector<GameAction> KeyBindings::conflicts(GameAction a) const
{
    std::vector<GameAction> out;
    for (GameAction other : kGameActions) {
        if (other == a)
            continue;
        const Keys &mine = keys(a);
        const Keys &theirs = keys(other);
        const bool shared = std::any_of(mine.begin(), mine.end(), [&](int k) {
            return k != 0 && std::find(theirs.begin(), theirs.end(), k) != theirs.end();
        });
        if (shared)
            out.push_back(other);
    }
    return out;
}

bool KeyBindings::hasConflicts() const
{
    return std::any_of(kGameActions.begin(), kGameActions.end(),
                       [this](GameAction a) { return !conflicts(a).empty(); });
}

} // namespace tessalor
