// The game server's handling of what players send, through its real per-connection path (limits,
// envelope, "hello", then rooms, browsing, the pool's and rooms' matches), with up to four players
// connected inside the process. The input is read line by line:
//   "<d>frame"  player d (0-3) sends the frame; a line not starting with a digit is player 0's
//   "-<d>"      player d's connection drops (its next frame comes on a new connection)
//   "~"         the server runs for a few milliseconds: matches tick, listings go out (twice at
//               most per input, to keep every run short)
// In a frame, "@<d>" stands for the id player d was last told is theirs ("you"), so that invites,
// kicks and reports can name somebody who is there, and "#" for the last room anybody was told of.
#include "server/game_server.h"
#include "feed_transport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <array>
#include <cstdint>

namespace {

using namespace tessalor;
using fuzzing::settle;

constexpr int kPlayers = 4;
constexpr int kMaxWaits = 2;
constexpr int kWaitMs = 5;

// The text member `key` (`"name":"`) of an encoded frame, or nothing.
void readText(const QByteArray &frame, const QByteArray &key, std::string &into)
{
    if (const qsizetype at = frame.indexOf(key); at >= 0) {
        const qsizetype from = at + key.size();
        if (const qsizetype to = frame.indexOf('"', from); to > from)
            into = frame.mid(from, to - from).toStdString();
    }
}

// What the players were told: their own ids and the last room named.
struct Heard {
    std::array<std::string, kPlayers> you{};
    std::string room{};
};

// A player's end of a connection: what the server sends is only looked at for ids.
class FeedWire : public LinkWire {
public:
    FeedWire(std::int64_t maxMessageBytes, Heard *heard, int player)
        : maxMessageBytes_(maxMessageBytes), heard_(heard), player_(static_cast<std::size_t>(player))
    {
    }

    qint64 send(const QString &text) override
    {
        if (!open_)
            return 0;
        const QByteArray utf8 = text.toUtf8();
        readText(utf8, QByteArrayLiteral("\"you\":\""), heard_->you[player_]);
        if (utf8.contains(QByteArrayLiteral("\"t\":\"lobby\"")))
            readText(utf8, QByteArrayLiteral("\"id\":\""), heard_->room);
        else
            readText(utf8, QByteArrayLiteral("\"room\":\""), heard_->room);
        return utf8.size();
    }
    void close() override { _drop(); }
    void abort() override { _drop(); }

    // A frame from the player; one larger than the socket would take closes the connection.
    void feed(const QString &frame)
    {
        if (!open_)
            return;
        if (frame.toUtf8().size() > maxMessageBytes_) {
            _drop();
            return;
        }
        emit received(frame);
    }
    bool isOpen() const { return open_; }

private:
    void _drop()
    {
        if (!open_)
            return;
        open_ = false;
        emit disconnected();
    }

    std::int64_t maxMessageBytes_;
    Heard *heard_;
    std::size_t player_;
    bool open_ = true;
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString withIds(QByteArray frame, const Heard &heard)
{
    for (int d = 0; d < kPlayers; ++d)
        frame.replace(QByteArray("@") + char('0' + d),
                      QByteArray::fromStdString(heard.you[static_cast<std::size_t>(d)]));
    frame.replace('#', QByteArray::fromStdString(heard.room));
    return QString::fromUtf8(frame);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ServerConfig config;
    // Every frame reaches its handler: the rate limits are the link's own business and would only
    // stop the run early.
    config.limits.inputsPerSecond = config.limits.inputBurst = 1e9;
    config.limits.chatPerSecond = config.limits.chatBurst = 1e9;
    config.limits.requestsPerSecond = config.limits.requestsBurst = 1e9;
    config.limits.framesPerSecond = config.limits.framesBurst = 1e9;
    config.rooms.flushMs = 0;
    config.rooms.poolPollMs = 5;
    // A wait of a few milliseconds sees a tick and a snapshot.
    config.match.timing.tickHz = 500;
    config.match.timing.ticksPerSnapshot = 1;
    {
        GameServer server(config);
        Heard heard;
        std::array<QPointer<FeedWire>, kPlayers> wires{};
        const auto wireOf = [&](int d) {
            QPointer<FeedWire> &w = wires[static_cast<std::size_t>(d)];
            if (!w || !w->isOpen()) {
                w = new FeedWire(config.limits.maxMessageBytes, &heard, d);
                server.accept(w);
            }
            return w.data();
        };

        int waits = 0;
        const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
        for (const QByteArray &line : input.split('\n')) {
            if (line == "~") {
                if (waits++ < kMaxWaits)
                    runFor(kWaitMs);
                continue;
            }
            if (line.size() == 2 && line[0] == '-' && line[1] >= '0' && line[1] < '0' + kPlayers) {
                if (FeedWire *w = wires[static_cast<std::size_t>(line[1] - '0')])
                    w->close();
                settle();
                continue;
            }
            int d = 0;
            QByteArray frame = line;
            if (!line.isEmpty() && line[0] >= '0' && line[0] < '0' + kPlayers) {
                d = line[0] - '0';
                frame = line.mid(1);
            }
            wireOf(d)->feed(withIds(std::move(frame), heard));
            settle();
        }
        for (const QPointer<FeedWire> &w : wires)
            if (w)
                w->close();
        settle();
    }
    settle();
    return 0;
}
