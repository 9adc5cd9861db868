// The message envelope: every frame a game, lobby or room-browser server sends goes through here.
#include "core/protocol.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto any = tessalor::parseJson(text);
    const auto env = tessalor::parseJsonObject(text);
    if (env.has_value() != (any && any->is_object()))
        std::abort(); // the object reader must agree with the general one
    if (env) {
        (void)tessalor::envelopeType(*env);
        (void)tessalor::findMember(*env, "t");
        // What the game writes back must read again as the same object.
        const QString written = tessalor::encodeEnvelope(*env);
        const auto again = tessalor::decodeEnvelope(written);
        if (!again || *again != *env)
            std::abort();
    }
    // The frame as the transport hands it over: text, with invalid UTF-8 already replaced.
    (void)tessalor::decodeEnvelope(QString::fromUtf8(reinterpret_cast<const char *>(data),
                                                     static_cast<qsizetype>(size)));
    return 0;
}
