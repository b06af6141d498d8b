#pragma once

class ThreadUtil
{
public:
    // Waits while the event loop keeps running: events, timers and replies are handled meanwhile.
    static void waitWithEventLoop(int milliseconds);
};
