// A watch is a notifier on the handle (a socket notifier on a descriptor, or a Windows event
// notifier on an event object); a wait is a nested QEventLoop with a precise single-shot timer
// for the deadline and a notifier on the handle awaited.
#include "window/qt/QtEventHost.h"

#include "varnello/platform/WakeEvent.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

using namespace varnello;

namespace {
// Tells when a handle is ready: the one piece that differs between the systems.
#ifdef Q_OS_WIN
class ReadyNotifier final : public QWinEventNotifier {
public:
    explicit ReadyNotifier(WaitHandle handle) : QWinEventNotifier(handle) {}
    WaitHandle Handle() const { return handle(); }
};
#else
class ReadyNotifier final : public QSocketNotifier {
public:
    explicit ReadyNotifier(WaitHandle handle) : QSocketNotifier(handle, QSocketNotifier::Read) {}
    WaitHandle Handle() const { return static_cast<WaitHandle>(socket()); }
};
#endif

class QtWatch final : public EventHost::Watch {
public:
    QtWatch(WaitHandle handle, std::function<void()> onReadable) : FNotifier(handle) {
        QObject::connect(&FNotifier, &ReadyNotifier::activated, &FNotifier,
                         [onReadable = std::move(onReadable)] { onReadable(); });
    }

private:
    ReadyNotifier FNotifier;
};

class QtWait final : public EventHost::Wait {
public:
    QtWait() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, &FLoop, &QEventLoop::quit);
    }

    void Run(WaitHandle handle, std::optional<EventHost::Clock::time_point> deadline) override {
        if (handle != kNoWaitHandle) {
            // One notifier for as long as the same handle is awaited (a Read's wake-ups).
            if (!FArrival || FArrival->Handle() != handle) {
                FArrival = std::make_unique<ReadyNotifier>(handle);
                QObject::connect(FArrival.get(), &ReadyNotifier::activated, &FLoop,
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
        // Outside the wait nobody reads the port: a watch left on would spin the loop.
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
    std::unique_ptr<ReadyNotifier> FArrival;
};
} // namespace

std::unique_ptr<EventHost::Watch> QtEventHost::WatchReadable(WaitHandle handle,
                                                             std::function<void()> onReadable) {
    return std::make_unique<QtWatch>(handle, std::move(onReadable));
}

std::unique_ptr<EventHost::Signal> QtEventHost::NewSignal(std::function<void()> onRaised) {
    return NewWakeSignal(*this, std::move(onRaised));
}

std::unique_ptr<EventHost::Wait> QtEventHost::NewWait() {
    return std::make_unique<QtWait>();
}
