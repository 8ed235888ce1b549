// Free mode's cost: the CPU the window uses while it polls the servo's position every 100 ms,
// beside the same window idle with the port open, in the same run. The window is the real one
// (offscreen), its port a pseudo-terminal served by the real varnello-sim program.
//
//   free_mode_bench [--seconds S]     (60 by default, for each of the two phases)
#include "bench/WindowOnLink.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

#ifndef VARNELLO_SIM_PATH
#error "define VARNELLO_SIM_PATH as the path of the varnello-sim binary"
#endif

namespace {

// User plus system time used by this process so far, across all its threads. RUSAGE_SELF leaves
// out child processes, so the simulator's work is not charged to the window. Only the difference
// between two calls is meaningful.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Phase {
    double cpu = 0;
    double wall = 0;
    int ticks = 0;
};

// Spins a local event loop for the given time, so the window's timers and port events are handled
// inside this call, and returns what that stretch cost. The ticks are timeouts of form.Tch, not
// replies received.
Phase Measure(TForm1& form, double seconds) {
    int ticks = 0;
    const auto counter =
        QObject::connect(Q(form.Tch), &QTimer::timeout, Q(form.Window), [&ticks] { ++ticks; });
    QEventLoop loop;
    QElapsedTimer wall;
    wall.start();
    const double cpu = CpuSeconds();
    // The precise timer keeps the phase close to the requested length; Qt's default coarse timer
    // may be off by 5 %, or 3 s in 60.
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
    Phase phase{CpuSeconds() - cpu, wall.elapsed() / 1000.0, ticks};
    // The lambda holds a reference to the local ticks, so the connection must not outlive this
    // call.
    QObject::disconnect(counter);
    return phase;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double seconds = 60;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) {
            // Text that is not a number converts to 0 and is then refused by the check for a
            // positive value.
            seconds = args[++i].toDouble();
        } else {
            std::fprintf(stderr, "usage: free_mode_bench [--seconds S]\n");
            return 2;
        }
    }
    if (seconds <= 0) {
        std::fprintf(stderr, "free_mode_bench: --seconds must be positive\n");
        return 2;
    }

    // Declared before the simulator and the window, so the directory holding the link is removed
    // after both are gone.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyQLX0"));
    QProcess sim;
    sim.start(QStringLiteral(VARNELLO_SIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--id"), QStringLiteral("1")});
    // The simulator's first output is taken as the sign that it is up; the window is opened on the
    // link only after that.
    if (!sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "free_mode_bench: varnello-sim did not start\n");
        return 1;
    }

    QString why;
    const auto window = WindowOnLink(dir, link, &why);
    if (!window) {
        std::fprintf(stderr, "free_mode_bench: the port did not open: %s\n", qPrintable(why));
        return 1;
    }
    TForm1& form = *window;
    // The selected ID has to match the --id given to the simulator above.
    form.IdNumber->SetItemIndex(2); // ID 1

    std::printf("free-mode polling against varnello-sim, %.0f s per phase\n", seconds);
    Measure(form, 1.0); // start-up work still queued is not part of either phase
    const Phase idle = Measure(form, seconds);
    SetChecked(form.Free, true);
    const Phase polling = Measure(form, seconds);
    SetChecked(form.Free, false);
    const int moved = form.Move->Position();

    const auto percent = [](const Phase& p) { return 100.0 * p.cpu / p.wall; };
    std::printf("  idle, port open:  %8.3f s CPU in %6.2f s = %6.3f %% of a core\n", idle.cpu,
                idle.wall, percent(idle));
    std::printf("  free mode:        %8.3f s CPU in %6.2f s = %6.3f %% of a core, %d polls "
                "(%.1f ms apart), bar at %d\n",
                polling.cpu, polling.wall, percent(polling), polling.ticks,
                polling.ticks > 0 ? 1000.0 * polling.wall / polling.ticks : 0.0, moved);
    // The idle cost is scaled to the polling phase's length before it is subtracted. With 0.06 s
    // idle and 0.36 s polling, both over 60 s, and 600 ticks, a poll costs 0.30 s / 600 = 500 us.
    std::printf("  free mode / idle: %.1f x; per poll %.1f us of CPU\n",
                idle.cpu > 0 ? polling.cpu / idle.cpu : 0.0,
                polling.ticks > 0
                    ? 1e6 * (polling.cpu - idle.cpu * polling.wall / idle.wall) / polling.ticks
                    : 0.0);
    // Judges the whole polling share, idle cost included. A miss is only printed; the exit code
    // stays 0.
    std::printf("  target: under 1 %% of a core: %s\n", percent(polling) < 1.0 ? "met" : "MISSED");
    form.Window->Close();
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
