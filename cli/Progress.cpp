#include "cli/Progress.h"

#include "varnello/platform/Terminal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::size_t kStepsBeforeEstimate = 3;
constexpr std::chrono::seconds kTimeBeforeEstimate{1};

bool StartsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

int Columns(const std::string& text) {
    int columns = 0;
    for (const char byte : text)
        columns += StartsCharacter(byte) ? 1 : 0;
    return columns;
}

} // namespace

std::optional<std::chrono::seconds> TimeLeft(ProgressClock::duration elapsed, std::size_t done,
                                             std::size_t total) {
    if (done < kStepsBeforeEstimate || done >= total || elapsed < kTimeBeforeEstimate)
        return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) *
                      static_cast<std::int64_t>(total - done) / static_cast<std::int64_t>(done);
    return std::chrono::ceil<std::chrono::seconds>(left);
}

std::string TimeLeftText(std::chrono::seconds left) {
    if (left < std::chrono::seconds(90))
        return "about " + std::to_string(left.count()) + " s left";
    return "about " + std::to_string((left.count() + 30) / 60) + " min left";
}

bool RedrawThrottle::Due(ProgressClock::time_point now) {
    if (FLast && now - *FLast < FInterval)
        return false;
    FLast = now;
    return true;
}

std::string FitToColumns(const std::string& text, int columns) {
    int kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (StartsCharacter(text[i]) && ++kept > columns - 1)
            return text.substr(0, i);
    return text;
}

std::string ProgressStepText(const ScanProgress& progress) {
    return "scanning " + progress.port + " at " + std::to_string(progress.rate) + " bit/s: ID " +
           std::to_string(progress.id);
}

std::string ProgressStepText(const BackupProgress& progress) {
    const std::string servo = "ID " + std::to_string(progress.servo.id);
    switch (progress.step) {
    case BackupStep::Scanning:
        return ProgressStepText(ScanProgress{progress.port, progress.servo.bitRate,
                                             progress.servo.id, progress.done, progress.total});
    case BackupStep::Saving:
        return "saving " + progress.port + " " + servo;
    case BackupStep::Checking:
        return "checking " + progress.port + " " + servo;
    case BackupStep::Restoring:
        return "restoring " + progress.port + " " + servo;
    }
    return progress.port;
}

void ProgressLine::Show(const std::string& step, std::size_t done, std::size_t total,
                        ProgressClock::time_point now) {
    if (!FStart) {
        FStart = now;
        FStartDone = done;
    }
    FLatest = step + " (" + std::to_string(done) + " of " + std::to_string(total) + ")";
    if (const auto left = TimeLeft(now - *FStart, done - FStartDone, total - FStartDone))
        FLatest += ", " + TimeLeftText(*left);
    if (FThrottle.Due(now))
        Draw();
}

void ProgressLine::Around(const std::function<void()>& print) {
    if (FShownWidth == 0) {
        print();
        return;
    }
    Erase();
    print();
    Draw();
}

void ProgressLine::End() {
    Erase();
    FStart.reset();
    FLatest.clear();
    FThrottle.Reset();
}

void ProgressLine::Draw() {
    const std::optional<int> columns = FTerminal.columns();
    if (!columns)
        return;
    const std::string fitted = FitToColumns(FLatest, *columns);
    const int width = Columns(fitted);
    // Spaces rather than an escape sequence clear what is left of a longer line: every console
    // takes them, also a Windows console that does not read escape sequences.
    FTerminal.write('\r' + fitted + std::string(std::max(FShownWidth - width, 0), ' ') +
                    (FShownWidth > width ? "\r" + fitted : std::string()));
    FShownWidth = width;
}

void ProgressLine::Erase() {
    if (FShownWidth == 0)
        return;
    FTerminal.write('\r' + std::string(FShownWidth, ' ') + '\r');
    FShownWidth = 0;
}

ProgressLine& StandardErrorProgress() {
    static ProgressLine line({StandardErrorColumns, [](const std::string& text) {
                                  std::fputs(text.c_str(), stderr);
                                  std::fflush(stderr);
                              }});
    return line;
}

void ShowProgress(const ScanProgress& progress) {
    StandardErrorProgress().Show(ProgressStepText(progress), progress.done, progress.total);
}

void ShowProgress(const BackupProgress& progress) {
    StandardErrorProgress().Show(ProgressStepText(progress), progress.done, progress.total);
}
