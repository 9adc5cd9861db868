// The room browser's handling of what the game server sends, over a connection fed from the input
// line by line (each line one text frame): listings of rated pools and open rooms, invitations,
// and anything else, with what the multiplayer screen reads after each one.
#include "app/net/browse_client.h"
#include "feed_transport.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QCoroTask>

#include <cstdint>
#include <memory>

using namespace tessalor;
using fuzzing::FeedTransport;
using fuzzing::settle;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QStandardPaths::setTestModeEnabled(true); // the player's own preferences are never read
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto transport = std::make_unique<FeedTransport>();
    FeedTransport *feed = transport.get();
    {
        BrowseClient client(QStringLiteral("Ann"), "", QStringLiteral("ws://127.0.0.1:1"), std::move(transport));
        auto opened = client.open();
        const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
        for (const QByteArray &line : input.split('\n')) {
            feed->feed(QString::fromUtf8(line));
            for (const RatedPool &pool : client.ratedPools())
                (void)client.playersIn(pool.module);
            for (const OpenRoom &room : client.openRooms())
                (void)room.settings.toJson();
            if (!client.invites().empty() && client.invites().size() % 7 == 0)
                client.clearInvite(client.invites().begin()->first);
            client.refresh();
        }
        settle();
        feed->close();
        settle();
        (void)opened.isReady();
    }
    settle();
    return 0;
}
