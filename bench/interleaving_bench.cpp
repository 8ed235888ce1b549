// Interleaving stress at a large size: the real window driven at random during many exchanges
// against varnello-sim, and what the servo's frame log shows (bench/InterleavingStress.h).
//
//   interleaving_bench [--exchanges N] [--seed S] [--answer-delay MS]   (10000, 1, 2)
#include "bench/InterleavingStress.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#ifndef VARNELLO_SIM_PATH
#error "define VARNELLO_SIM_PATH as the path of the varnello-sim binary"
#endif

// Exit status: 0 when the run's figures report no problems, 1 when they do or when the simulator
// gives no sign of life, 2 for a bad command line.
int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
    // no display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    long exchanges = 10000;
    unsigned seed = 1;
    int delay = 2;
    const QStringList args = app.arguments();
    // Arguments are read in pairs. A name without a value, "--exchanges" at the end, or a value
    // such as "10x" clears ok and falls through to the usage text.
    for (int i = 1; i < args.size(); i += 2) {
        bool ok = i + 1 < args.size();
        const long value = ok ? args[i + 1].toLong(&ok) : 0;
        if (ok && args[i] == QLatin1String("--exchanges") && value > 0)
            exchanges = value;
        else if (ok && args[i] == QLatin1String("--seed") && value >= 0)
            seed = static_cast<unsigned>(value);
        else if (ok && args[i] == QLatin1String("--answer-delay") && value >= 0 && value <= 1000)
            delay = static_cast<int>(value);
        else {
            std::fprintf(stderr, "usage: interleaving_bench [--exchanges N] [--seed S] "
                                 "[--answer-delay MS]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyQLX0"));
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    QProcess sim;
    sim.start(QStringLiteral(VARNELLO_SIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--id"), QStringLiteral("1"),
               QStringLiteral("--log"), log, QStringLiteral("--answer-delay"),
               QString::number(delay)});
    // The first output counts as the sign that the simulator is up; a failed start and 5 s of
    // silence both end here.
    if (!sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "interleaving_bench: varnello-sim did not start\n");
        return 1;
    }
    std::printf("servo: varnello-sim, ID 1 at 115200 bit/s, answers %d ms after each frame\n",
                delay);
    const InterleavingFigures figures = RunInterleaving(link, log.toStdString(), seed, exchanges);
    figures.Print(stdout);
    // The simulator is ended before dir goes out of scope and deletes the folder holding its link
    // and log.
    sim.terminate();
    sim.waitForFinished(5000);
    return figures.Problems().empty() ? 0 : 1;
}
