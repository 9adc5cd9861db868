#pragma once
// The identity of a player who has not signed in: a random guest id, sent to the lobby, room-browser
// and game servers so they can tell the same guest across connections, and a display name drawn
// from a built-in list of historical figures. Both are created on first use, kept in the
// preferences store ("guest_id", "guest_name") and cached for the rest of the run.
//
// None of these fail: when the store cannot be read or written they fall back to fresh values kept
// in memory only, so the id stays the same for the whole run either way. `store` null means the
// default store. UI thread only.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tessalor {

class Preferences;

inline constexpr int kGuestNameCount = 200;

// "g_" + 8 characters of URL-safe Base64; a stored id is trusted as long as it starts with "g_".
QString localGuestId(Preferences *store = nullptr);

// The stored name (untrimmed) unless it is missing or blank; then a newly drawn one.
QString localGuestName(Preferences *store = nullptr);

// Draws a name differing from the current one (up to 8 redraws), caches it at once and stores it;
// a store failure only means the name lasts for this run.
QString rerollGuestName(Preferences *store = nullptr);

// The id cached by localGuestId(), without touching the store; none before the first call. Greetings
// sent without an account token leave the guest out when this is empty.
std::optional<QString> cachedGuestId();

// The built-in names guests are drawn from.
const std::array<QStringView, kGuestNameCount> &guestNames();

// Forgets the cached id and name, as at program start.
void resetGuestCacheForTests();

} // namespace tessalor
