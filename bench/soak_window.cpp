// The window in free mode for as long as a soak runs: the real window (offscreen), its port
// COM77 a link to a servo that bench/soak.sh serves with varnello-sim. The script reads this
// process's memory, descriptors and threads from /proc; this program only keeps the poll going
// and, when SIGTERM or SIGINT ends it, says how many polls went out.
//
//   soak_window --link PATH [--id N]
//
// Its first line, "soak_window: polling ...", means free mode is on.
#include "bench/WindowOnLink.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

int gStopPipe[2] = {-1, -1};

// A signal only writes a byte; the loop quits where it is safe to.
void OnStopSignal(int) {
    const char byte = 0;
    [[maybe_unused]] const auto n = ::write(gStopPipe[1], &byte, 1);
}

// `stopping` runs before the loop quits: quitting closes the window, which ends free mode.
bool WatchStopSignals(QCoreApplication& app, std::function<void()> stopping) {
    if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(gStopPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [stopping] {
        stopping();
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString link;
    int id = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--link"))
            link = args[i + 1];
        else if (args[i] == QLatin1String("--id"))
            id = args[i + 1].toInt();
    }
    if (link.isEmpty() || args.size() % 2 == 0 || id < 0 || id > 31) {
        std::fprintf(stderr, "usage: soak_window --link PATH [--id 0..31]\n");
        return 2;
    }
    QTemporaryDir dir;
    QString why;
    const auto window = WindowOnLink(dir, link, &why);
    if (!window) {
        std::fprintf(stderr, "soak_window: the port did not open: %s\n", qPrintable(why));
        return 1;
    }
    TForm1& form = *window;
    form.IdNumber->SetItemIndex(id + 1);
    SetChecked(form.Free, true);
    if (!form.Tch->Enabled()) {
        std::fprintf(stderr, "soak_window: free mode did not start: %s\n",
                     form.Window->Caption().c_str());
        return 1;
    }
    long long ticks = 0;
    QObject::connect(Q(form.Tch), &QTimer::timeout, Q(form.Window), [&ticks] { ++ticks; });
    std::printf("soak_window: polling ID %d on %s every %d ms\n", id, qPrintable(link),
                form.Tch->Interval());
    std::fflush(stdout);

    bool stillPolling = false;
    if (!WatchStopSignals(app, [&] { stillPolling = form.Tch->Enabled(); })) {
        std::fprintf(stderr, "soak_window: cannot watch for signals\n");
        return 1;
    }
    app.exec();
    std::printf("soak_window: %lld polls, free mode %s, bar at %d, caption \"%s\"\n", ticks,
                stillPolling ? "still on" : "OFF", form.Move->Position(),
                form.Window->Caption().c_str());
    std::fflush(stdout);
    return stillPolling && ticks > 0 ? 0 : 1;
}
