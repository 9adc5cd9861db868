// The game-server connection's handling of incoming frames, over a transport that hands it the
// input line by line (each line one text frame), with every published signal delivered and its
// payload read as the match would read it.
#include "client/connection.h"
#include "feed_transport.h"
#include "sim/hex_snapshot.h"

#include <QCoreApplication>

#include <cstdint>
#include <memory>

using tessalor::fuzzing::FeedTransport;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Posted events need an application object. Being static, it is built once and outlives every
    // input; Qt keeps a reference to argc, so that must stay valid too.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto transport = std::make_unique<FeedTransport>();
    // Ownership moves into the connection on the next statement, so this raw pointer is the only
    // way left to drive the transport.
    FeedTransport *feed = transport.get();
    tessalor::ServerConnection connection("tessalor.conquest.novice", tessalor::Json::object(), "",
                                          std::move(transport));
    // The handlers drop their results; they exist to run the decoders on whatever payload gets
    // through.
    QObject::connect(&connection, &tessalor::ServerConnection::snapshot, [](const QByteArray &bytes) {
        (void)tessalor::decodeHexSnapshot(bytes);
    });
    QObject::connect(&connection, &tessalor::ServerConnection::chat, [](const tessalor::Json &envelope) {
        (void)tessalor::ChatLine::fromJson(envelope);
    });
    QObject::connect(&connection, &tessalor::ServerConnection::over, [](const tessalor::Json &result) {
        (void)tessalor::encodeEnvelope(result);
    });
    // Started after the handlers are connected, so no early signal is missed.
    connection.start(true);

    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Empty input still splits into one empty line, so at least one frame is fed.
    for (const QByteArray &line : input.split('\n')) {
        feed->feed(QString::fromUtf8(line));
        connection.sendInput(QByteArrayLiteral("[0]"));
    }
    QCoreApplication::sendPostedEvents();
    feed->end();
    QCoreApplication::sendPostedEvents();
    connection.close();
    QCoreApplication::sendPostedEvents();
    // A plain sendPostedEvents() leaves deferred deletions to an event loop, and none runs here.
    // Asking for them by type frees such objects before the next input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
