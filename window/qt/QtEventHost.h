// The window's event host: the serial component watches and waits in Qt's event loop, so clicks,
// timers and repaints go on while a reply is awaited.
#pragma once

#include "varnello/serial/EventHost.h"

using namespace varnello;

class QtEventHost final : public EventHost {
public:
    std::unique_ptr<Watch> WatchReadable(WaitHandle handle,
                                         std::function<void()> onReadable) override;
    std::unique_ptr<Signal> NewSignal(std::function<void()> onRaised) override;
    std::unique_ptr<Wait> NewWait() override;
};
