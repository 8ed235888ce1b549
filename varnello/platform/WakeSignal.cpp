// The signal every event host gives: a wake event watched in the host's own loop.
#include "varnello/platform/WakeEvent.h"

namespace varnello {

namespace {
class WakeSignal final : public EventHost::Signal {
public:
    WakeSignal(EventHost& host, std::function<void()> onRaised)
        : FWatch(host.WatchReadable(FEvent.Handle(), [this, onRaised = std::move(onRaised)] {
              FEvent.Clear();
              onRaised();
          })) {}
    void Raise() override { FEvent.Raise(); }

private:
    WakeEvent FEvent; // declared first: the watch refers to it
    std::unique_ptr<EventHost::Watch> FWatch;
};
} // namespace

std::unique_ptr<EventHost::Signal> NewWakeSignal(EventHost& host, std::function<void()> onRaised) {
    return std::make_unique<WakeSignal>(host, std::move(onRaised));
}

} // namespace varnello
