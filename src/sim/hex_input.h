#pragma once
// What a client sends to the game server for its own marker: one input per command, encoded as a
// small JSON array and carried Base64 inside an "input" envelope.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessalor {

// Indices are shared with the game servers' copy of this list; a client and its server must
// agree, so never reorder.
enum class HexAction : std::int64_t {
    steer = 0,     // value: the wanted heading in radians
    stop = 1,
    useBoost = 2,
    placeMine = 3,
    setAlly = 4,   // target: the other player's id; flag: true asks or accepts, false withdraws
};

struct HexInput {
    HexAction action = HexAction::stop;
    double value = 0;
    std::int64_t target = 0;
    bool flag = false;
};

// Turns one game's inputs into the bytes the connection carries.
template <typename Input>
class InputCodec {
public:
    virtual ~InputCodec() = default;
    virtual QByteArray encode(const Input &input) const = 0;
};

// Stateless; one shared constant is enough.
class HexInputCodec final : public InputCodec<HexInput> {
public:
    // [index, value] for every action but setAlly, which is [4, value, target, flag]. value is
    // always written as a double in its shortest round-trip form with a fraction (0.0,
    // 1.0471975511965976); a value that is not finite has no JSON form and goes out as null.
    QByteArray encode(const HexInput &input) const override;

    // The game server's side: the input in `bytes`, or empty when they are not one (not a JSON
    // array of the form above, an action outside 0 … 4, a value that is not a finite number, or
    // more than kMaxInputBytes). Numbers may carry a fraction where integers are expected and are
    // truncated toward zero.
    static constexpr std::size_t kMaxInputBytes = 256;
    std::optional<HexInput> decode(const QByteArray &bytes) const;
};

inline const HexInputCodec kHexInputCodec{};

} // namespace tessalor
