// Interleaving stress: the real window, its port COM77 open to a varnello-sim servo (ID 1 at
// 115200 bit/s, best with an answer delay so that exchanges take a while), driven at random with
// a fixed seed: free-mode ticks, button clicks, Enters in the edit boxes, scroll events on the
// live bars, FREE, port choices and ID list close-ups. Most of them land while another exchange
// waits for its reply. Afterwards the servo's frame log is read back:
// - no frame went out while another exchange still waited for its answer;
// - every operation that was held back ran: the frames of each kind and the captions are exactly
//   those of the operations triggered (a tick or a scroll event that found an exchange waiting
//   is refused and dropped by design, and so expects nothing);
// - the window ends consistent: between exchanges the caption is no exchange's, neither busy flag
//   is set, the window takes input, and FREE is ticked exactly while its timer runs.
// The CTest test runs a small size; bench/interleaving_bench a large one.
#pragma once

#include <QString>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct InterleavingFigures {
    unsigned seed = 0;
    long target = 0;    // exchanges asked for
    long exchanges = 0; // exchanges the window ran (its "[com]" captions)
    double seconds = 0;
    long injections = 0;
    std::map<std::string, long> triggered; // per action
    long heldBack = 0;       // clicks, Enters and port choices that found an exchange waiting
    long refusedTicks = 0;   // free-mode ticks that found an exchange waiting
    long droppedScrolls = 0; // writing scroll events that found a write or exchange waiting
    long whileDisabled = 0;  // input not given while an offset step shut the window
    long frames = 0;         // what the servo took in, answered, and could not frame
    long answers = 0;
    long noise = 0;
    long overlaps = 0; // frames sent while another exchange waited for its answer
    // expected and seen, by the kind of frame, the caption and the port openings
    std::map<std::string, std::pair<long, long>> frameKinds;
    std::map<std::string, std::pair<long, long>> captions;
    std::pair<long, long> openings;
    long failureCaptions = 0;          // captions with NG
    bool drained = false;              // every triggered operation ran before the time-out
    std::vector<std::string> endState; // what disagreed at the end

    // Every disagreement, one line each; empty when the run held every rule.
    std::vector<std::string> Problems() const;
    void Print(std::FILE* out) const;
};

// Runs the window against the servo at `link`, whose frame log is `logPath`.
InterleavingFigures RunInterleaving(const QString& link, const std::string& logPath, unsigned seed,
                                    long exchanges);
