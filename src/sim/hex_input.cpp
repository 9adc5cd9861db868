#include "sim/hex_input.h"

#include "sim/geometry.h"

#include <cmath>
#include <string>

namespace tessalor {

QByteArray HexInputCodec::encode(const HexInput &input) const
{
    std::string text = "[" + std::to_string(static_cast<std::int64_t>(input.action)) + ",";
    text += std::isfinite(input.value) ? formatDouble(input.value) : std::string("null");
    if (input.action == HexAction::setAlly) {
        text += "," + std::to_string(input.target);
        text += input.flag ? ",true" : ",false";
    }
    text += "]";
    return QByteArray::fromStdString(text);
}

} // namespace tessalor
