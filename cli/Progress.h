// The progress line of a long run (scan, backup, restore) on standard error: one line, rewritten
// in place while the run goes on ("scanning COM3 at 625000 bit/s: ID 17 (49 of 96), about 2 s
// left") and taken away before the result is printed, so that the terminal keeps what a run
// without it leaves. Only on a terminal: a pipe or a file would keep every rewrite, so there the
// line is never drawn, and standard output (one JSON document with --json) never carries it.
#pragma once

#include "varnello/bus/Backup.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

using namespace varnello;

using ProgressClock = std::chrono::steady_clock;

// The time left when `done` of `total` steps took `elapsed`, at the pace so far (rounded up to a
// whole second); nullopt until three steps are done and a second has passed, since the first
// steps say little of the pace, and once every step is done.
std::optional<std::chrono::seconds> TimeLeft(ProgressClock::duration elapsed, std::size_t done,
                                             std::size_t total);
// "about 4 s left", and from 90 s on in whole minutes: "about 3 min left".
std::string TimeLeftText(std::chrono::seconds left);

// Lets a redraw through at most once an interval, so that a run of fast steps is not slowed down
// by the terminal: the first is due at once, each later one once the interval has passed since
// the last that was due.
class RedrawThrottle {
public:
    explicit RedrawThrottle(ProgressClock::duration interval) : FInterval(interval) {}
    bool Due(ProgressClock::time_point now);
    // The next redraw is due at once (the line was taken away and must come back).
    void Reset() { FLast.reset(); }

private:
    ProgressClock::duration FInterval;
    std::optional<ProgressClock::time_point> FLast;
};

// `text` cut to fit `columns` with the last column left free: a line that reached it would move
// the cursor to the next line on some terminals, and "\r" would then rewrite only that one.
// Columns are counted as UTF-8 characters.
std::string FitToColumns(const std::string& text, int columns);

// What the line says of a step, before the count: "scanning COM3 at 625000 bit/s: ID 17".
std::string ProgressStepText(const ScanProgress& progress);
std::string ProgressStepText(const BackupProgress& progress);

class ProgressLine {
public:
    struct Terminal {
        // The terminal's width, or nullopt when there is no terminal (nothing is drawn then).
        std::function<std::optional<int>()> columns;
        std::function<void(const std::string&)> write;
    };
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

    explicit ProgressLine(Terminal terminal) : FTerminal(std::move(terminal)) {}

    // The step under way, with `done` of `total` steps finished before it. The first call of a
    // run starts its clock.
    void Show(const std::string& step, std::size_t done, std::size_t total,
              ProgressClock::time_point now = ProgressClock::now());
    // Runs `print` (a note, a result) with the line taken away first and drawn again after it, so
    // that what it prints stands on a line of its own.
    void Around(const std::function<void()>& print);
    // The run is over: the line is taken away, and the next Show starts a new run.
    void End();

private:
    void Draw();
    void Erase();

    Terminal FTerminal;
    RedrawThrottle FThrottle{kRedrawInterval};
    std::optional<ProgressClock::time_point> FStart;
    std::size_t FStartDone = 0;
    std::string FLatest; // the newest step's line, also when its redraw was held back
    int FShownWidth = 0; // columns of the line now on the terminal; 0: none
};

// The process's one progress line, on standard error.
ProgressLine& StandardErrorProgress();
// The step on the process's line.
void ShowProgress(const ScanProgress& progress);
void ShowProgress(const BackupProgress& progress);
