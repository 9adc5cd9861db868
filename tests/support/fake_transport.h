#pragma once
// Stands in for the socket: the test delivers frames and reads what was sent.

#include "core/transport.h"

#include <QStringList>

class FakeTransport : public tessalor::Transport {
public:
    void send(const QString &text) override
    {
        if (!hasEnded())
            sent.append(text);
    }
    void close() override { publishEnd(); }
    bool isOpen() const override { return !hasEnded(); }

    void receive(const QString &text) { publishMessage(text); }

    QStringList sent;
};
