/*
 * Converts an input to a short JSON array and back: action index and value, plus target and flag
 * for setAlly. decode() checks size, types and ranges and returns nullopt for whatever does not
 * fit.
 */
#include "sim/hex_input.h"

#include "sim/geometry.h"
#include "sim/hex_settings.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

namespace tessalor {

QByteArray HexInputCodec::encode(const HexInput &input) const
{
    std::string text = "[" + std::to_string(static_cast<std::int64_t>(input.action)) + ",";
    // JSON has no NaN or infinity; the null written instead is rejected by decode().
    text += std::isfinite(input.value) ? formatDouble(input.value) : std::string("null");
    if (input.action == HexAction::setAlly) {
        text += "," + std::to_string(input.target);
        text += input.flag ? ",true" : ",false";
    }
    text += "]";
    return QByteArray::fromStdString(text);
}

std::optional<HexInput> HexInputCodec::decode(const QByteArray &bytes) const
{
    if (static_cast<std::size_t>(bytes.size()) > kMaxInputBytes)
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which fails the array test
    // below.
    const Json j = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!j.is_array() || j.size() < 2 || !j[0].is_number() || !j[1].is_number())
        return std::nullopt;
    // Fractions are cut off, so 2.7 selects action 2.
    const double index = std::trunc(j[0].get<double>());
    const double value = j[1].get<double>();
    if (index < 0 || index > static_cast<double>(HexAction::setAlly) || !std::isfinite(value))
        return std::nullopt;
    HexInput input;
    input.action = static_cast<HexAction>(static_cast<std::int64_t>(index));
    input.value = value;
    if (input.action != HexAction::setAlly)
        return input;
    if (j.size() < 4 || !j[2].is_number() || !j[3].is_boolean())
        return std::nullopt;
    const double target = std::trunc(j[2].get<double>());
    // Keeps the cast within the 64-bit range; written negated, it would reject NaN too.
    if (!(std::abs(target) < 9.0e15))
        return std::nullopt;
    input.target = static_cast<std::int64_t>(target);
    input.flag = j[3].get<bool>();
    return input;
}

} // namespace tessalor
