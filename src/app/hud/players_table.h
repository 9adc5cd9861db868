#pragma once
// The players panel's table, from a solo match or from an online snapshot.

#include "app/hud/players_panel.h"

#include <optional>
#include <string>

namespace tessalor {

class HexaGame;
struct HexSnapshotView;

// The land figure of a row, "12.5%".
QString landText(double pct);

// Every player of a solo match, ordered by standing: in Nomad by kills ("☠3/10"), otherwise by land
// ("12.5%", with a red "☠2" after it for kills); ties keep the list order. The human is the own row.
PlayersTable soloPlayersTable(const HexaGame &match);

// All humans and the best bots up to PlayersPanel::kMaxRows rows, ordered by standing (kills with
// a kill target, else land; ties keep the snapshot's order), with the alliance marks as this
// client sees them. `myId`: the own player's key.
PlayersTable netPlayersTable(const HexSnapshotView &snapshot, const std::optional<std::string> &myId);

} // namespace tessalor
