// varnello-cli watch: frees the output and prints its position, one sample a line.
#include "cli/CliSession.h"
#include "cli/commands/Commands.h"
#include "varnello/angles/Angles.h"

#include <chrono>
#include <thread>

namespace {

void WatchArguments(const CliLine& line, CliRequest& request) {
    request.values.numbers["interval"] =
        line.IsSet("interval") ? NumberIn("--interval", line.Value("interval"), 1, 86400000) : 100;
    // Without --count no entry is made, and Watch takes the missing number as a watch without an
    // end.
    if (line.IsSet("count"))
        request.values.numbers["count"] =
            NumberIn("--count", line.Value("count"), 1, 1000000000000);
}

// Free mode: the position command with 0 frees the output and reports where it stands. A line
// that hangs up ends the watch at once: no later sample can have an answer.
int Watch(const CliRequest& request, const CliContext& context) {
    using Clock = std::chrono::steady_clock;
    const CliOutput& out = context.out;
    const std::int64_t intervalMs = *request.values.Number("interval");
    const auto count = request.values.Number("count"); // none: until stopped
    return RunOnServo(request, [&](CliSession& session) {
        session.Reach(request);
        const auto start = Clock::now();
        const auto elapsedMs = [&start] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                .count();
        };
        std::int64_t missed = 0;
        std::int64_t sample = 0;
        // A missed sample counts too, since continue still runs the increment: --count 5 with two
        // missed polls ends after five polls, not seven.
        for (; !count || sample < *count; ++sample) {
            // Each sample is due at a fixed time from the start, so the time a poll takes does not
            // add up. At 100 ms, sample 2 starts at 200; if its answer takes until 330, sample 3,
            // due at 300, starts at once and sample 4 is back on time at 400.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(sample * intervalMs));
            // Taken before the poll, so the printed time is when the question was asked, not when
            // the answer came.
            const std::int64_t ms = elapsedMs();
            std::int32_t position = 0;
            const ServoStatus status = session.Servo().PollPosition(session.Id(), position);
            // These two end the watch through Require; any other failure is counted below and the
            // next sample is tried.
            if (status == ServoStatus::PortHungUp || status == ServoStatus::PortClosed)
                Require(session, status);
            if (status != ServoStatus::Ok) {
                ++missed;
                CliOutput::Note("no answer at " + std::to_string(ms) + " ms");
                continue;
            }
            // Whole-number division drops the last digit: position 1234 goes to MoveAngle as 123,
            // while the output still shows 1234.
            const std::int32_t angle = MoveAngle(position / 10);
            if (out.Json())
                out.JsonLine({{"ms", ms}, {"position", position}, {"angle", angle}});
            else
                out.Line(std::to_string(ms) + ',' + std::to_string(position) + ',' +
                         std::to_string(angle));
        }
        // Reached only with --count, as the loop has no other normal end. The samples already
        // printed stand, but one missed answer is enough for the failing exit code.
        if (missed > 0)
            throw CliFailure{kExitNoAnswer, std::to_string(missed) + " of " +
                                                Counted(sample, "sample", "samples") +
                                                " had no answer from " + session.Device()};
        return kExitDone;
    });
}

} // namespace

void SetWatchCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "watch";
    form.help = "  watch                     free the output and print its position, one CSV "
                "line a sample:\n"
                "                            milliseconds,position,angle";
    form.takes = LinkAnd({"id", "rate"});
    form.own = {{"--interval", "watch: milliseconds between samples (default 100)", "MS"},
                {"--count", "watch: the number of samples (default: until stopped)", "N"}};
    form.read = WatchArguments;
    form.run = Watch;
    commands.Add(std::move(form));
}
