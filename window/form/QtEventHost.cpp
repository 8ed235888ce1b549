// A watch is a socket notifier; a wait is a nested QEventLoop with a precise single-shot timer
// for the deadline and a socket notifier on the descriptor awaited.
#include "window/form/QtEventHost.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

namespace {
class QtWatch final : public EventHost::Watch {
public:
    QtWatch(int descriptor, std::function<void()> onReadable)
        : FNotifier(descriptor, QSocketNotifier::Read) {
        QObject::connect(&FNotifier, &QSocketNotifier::activated, &FNotifier,
                         [onReadable = std::move(onReadable)] { onReadable(); });
    }

private:
    QSocketNotifier FNotifier;
};

class QtWait final : public EventHost::Wait {
public:
    QtWait() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, &FLoop, &QEventLoop::quit);
    }

    void Run(int descriptor, std::optional<EventHost::Clock::time_point> deadline) override {
        if (descriptor >= 0) {
            // One notifier for as long as the same descriptor is awaited (a Read's wake-ups).
            if (!FArrival || FArrival->socket() != descriptor) {
                FArrival = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
                QObject::connect(FArrival.get(), &QSocketNotifier::activated, &FLoop,
                                 &QEventLoop::quit);
            } else {
                FArrival->setEnabled(true);
            }
        }
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - EventHost::Clock::now());
            FTimer.start(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        FLoop.exec();
        FTimer.stop();
        // Outside the wait nobody reads the descriptor: a watch left on would spin the loop.
        if (FArrival)
            FArrival->setEnabled(false);
    }

    void Quit() override {
        FLoop.quit();
        if (FArrival)
            FArrival->setEnabled(false);
    }

private:
    QEventLoop FLoop;
    QTimer FTimer;
    std::unique_ptr<QSocketNotifier> FArrival;
};
} // namespace

std::unique_ptr<EventHost::Watch> QtEventHost::WatchReadable(int descriptor,
                                                             std::function<void()> onReadable) {
    return std::make_unique<QtWatch>(descriptor, std::move(onReadable));
}

std::unique_ptr<EventHost::Wait> QtEventHost::NewWait() {
    return std::make_unique<QtWait>();
}
