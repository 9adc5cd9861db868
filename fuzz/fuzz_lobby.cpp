// The room client's handling of what the game server sends, over a connection fed from the input
// line by line (each line one text frame): the client greets, then every frame goes through its
// reading of room states, listings, chat, refusals and the match's start, with the queries the
// lobby screen asks after each one. A line "%" hands the connection to the match the way the
// screen does once the room has started; the end of the input ends the connection.
#include "app/net/lobby_client.h"
#include "feed_transport.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QCoroTask>

#include <cstdint>
#include <memory>

namespace {

using namespace tessalor;
using fuzzing::FeedTransport;
using fuzzing::settle;

// Never connects: a second join() (after a refusal or a hand-over) finds no server.
QCoro::Task<IoTransport::ConnectResult> noServer(QString, std::chrono::milliseconds)
{
    co_return IoTransport::ConnectResult{};
}

void askEverything(const LobbyClient &client)
{
    (void)client.head();
    (void)client.me();
    (void)client.amHead();
    (void)client.canStart();
    (void)client.canEditSettings();
    (void)client.mayClose();
    (void)client.canPersist();
    (void)client.cannotPersistBecause();
    if (client.error())
        (void)client.errorTitle().size();
    for (const ChatLine &line : client.chat())
        (void)line.name.size();
}

} // namespace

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
    LobbyClientOptions options;
    options.open = noServer;
    {
        LobbyClient client(QStringLiteral("Ann"), Json::object(), "", QStringLiteral("ws://127.0.0.1:1"),
                           std::move(transport), std::move(options));
        auto entered = client.join(QStringLiteral("r1"));

        // What the match would play on, and its listening, as the lobby screen sets them up.
        std::unique_ptr<Transport> match;
        std::unique_ptr<MessageSubscription> matchFrames;
        qsizetype matchHeard = 0;
        const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
        for (const QByteArray &line : input.split('\n')) {
            if (line == "%") {
                if (client.started() && !match) {
                    match = client.takeTransport();
                    if (match) {
                        matchFrames = match->messages();
                        QObject::connect(matchFrames.get(), &MessageSubscription::message,
                                         [&matchHeard](const QString &text) { matchHeard += text.size(); });
                    }
                    settle(); // the frame that started the match is passed on first
                }
                continue;
            }
            if (feed->hasEnded())
                break;
            feed->feed(QString::fromUtf8(line));
            askEverything(client);
            client.say(QStringLiteral("hi"));
        }
        settle();
        if (!feed->hasEnded())
            feed->close();
        settle();
        askEverything(client);
        if (!entered.isReady())
            client.dispose();
        settle();
        matchFrames.reset();
        match.reset();
    }
    settle();
    return 0;
}
