#pragma once
// A frame clock a test steps by hand: frames arrive only when the test calls frameAt(), with the
// elapsed time it names.

#include "app/net/net_game.h"

class ManualFrameClock final : public tessalor::FrameClock {
public:
    void start() override { running_ = true; }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }

    // One display frame at `elapsed` seconds since start (ignored while stopped).
    void frameAt(double elapsed)
    {
        if (running_)
            emit frame(elapsed);
    }

private:
    bool running_ = false;
};
