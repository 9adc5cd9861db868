#pragma once
// What the fuzz targets of the game's clients share: a connection that hands the client whatever
// the input says the server sent, and a way to let the posted events of one frame run before the
// next.
#include "core/transport.h"

#include <QCoreApplication>
#include <QEvent>

namespace tessalor::fuzzing {

class FeedTransport : public Transport {
public:
    void send(const QString &text) override { sent += text.size(); }
    void close() override { publishEnd(); }
    bool isOpen() const override { return !hasEnded(); }
    void feed(const QString &frame) { publishMessage(frame); }
    void end() { publishEnd(); }

    qsizetype sent = 0;
};

// Runs what the last frame posted, deletions included, so that each frame meets the state the
// previous one left.
inline void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tessalor::fuzzing
