// varnello-cli when the line goes away under an operation: varnello-sim hangs the line up after
// each number of answered frames the operation reaches, or its servo loses its power in the
// middle of an answer and comes back. Each time the program ends without hanging or spinning;
// when the line dropped before the operation was done, with exit status 1 and a line that says
// the servo did not answer or the line dropped; and the next run on the port works. (A line that
// is gone before a run starts is a port that cannot be opened: the CLI tests cover that.)
#include "tests/stress/ChildUsage.h"
#include "tests/support/SimProcess.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <regex>

#ifndef VARNELLO_CLI_PATH
#error "define VARNELLO_CLI_PATH as the path of the varnello-cli binary"
#endif

namespace {

using namespace std::chrono_literals;

struct Operation {
    const char* name;
    std::vector<std::string> args; // after the port; "FILE" stands for a parameter file
};

const Operation kOperations[] = {
    {"read", {"--id", "1", "read"}},
    {"write", {"--id", "1", "write", "FILE"}},
    {"set-id", {"set-id", "1"}},
    {"set-rate", {"--id", "1", "--rate", "115200", "set-rate", "115200"}},
    {"version", {"--id", "1", "version"}},
    {"offset step", {"--id", "1", "offset", "--inc"}},
    {"offset", {"--id", "1", "offset", "200"}},
    {"move", {"--id", "1", "move", "8000"}},
    {"watch", {"--id", "1", "watch", "--count", "3", "--interval", "10"}},
    {"detect", {"detect"}},
    {"scan", {"--timeout", "30", "scan"}},
};

// Whether a failed run said what happened.
bool SaysTheLineFailed(const std::string& err) {
    static const std::regex said("hung up|dropped|did not answer|no answer|no servo answered",
                                 std::regex::icase);
    return std::regex_search(err, said);
}

// Waiting costs no CPU: a run may use a start-up's worth and a tenth of its wall time more.
bool DidNotSpin(const ChildRun& run) {
    return run.cpuSeconds <= 0.25 + 0.1 * run.wallSeconds;
}

std::string Describe(const ChildRun& run) {
    return "exit " + std::to_string(run.exit) + (run.hung ? " (hung)" : "") + ", " +
           std::to_string(run.cpuSeconds) + " s CPU in " + std::to_string(run.wallSeconds) +
           " s; stderr: " + run.err;
}

class UnplugCli : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/varnello-unplug-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        link_ = dir_ + "/ttyQLX0";
        file_ = dir_ + "/servo.VXR";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    ChildRun Cli(std::vector<std::string> args) {
        std::vector<std::string> argv = {VARNELLO_CLI_PATH, "--port", link_};
        for (auto& a : args)
            argv.push_back(a == "FILE" ? file_ : a);
        return RunChild(argv);
    }
    std::unique_ptr<SimProcess> Sim(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--link", link_, "--log", dir_ + "/sim.log", "--id", "1"});
        return std::make_unique<SimProcess>(args);
    }
    // What a healthy servo does with the operation: the frames it answers, and whether the
    // operation sends more after the last answer (scan goes on probing).
    struct Healthy {
        int answered = 0;
        bool goesOn = false;
    };
    Healthy Measure(const Operation& op) {
        static std::map<std::string, Healthy> measured; // both tests need it; once is enough
        if (const auto it = measured.find(op.name); it != measured.end())
            return it->second;
        auto sim = Sim();
        EXPECT_TRUE(sim->IsReady()) << sim->Errors();
        const bool write = std::string(op.name) == "write";
        if (write)
            EXPECT_EQ(Cli({"--id", "1", "read", "-o", file_}).exit, 0);
        const ChildRun healthy = Cli(op.args);
        EXPECT_EQ(healthy.exit, 0) << Describe(healthy);
        Healthy h;
        for (const auto& line : sim->LogLines()) {
            h.answered += line.kind == "dev" ? 1 : 0;
            // Frames to other IDs or at other rates ("noise") are sent too: a scan goes on.
            h.goesOn = line.kind != "dev";
        }
        h.answered -= write ? 1 : 0; // the read that made the file
        return measured[op.name] = h;
    }
    void MakeFileFor(const Operation& op) {
        if (std::string(op.name) != "write" || std::filesystem::exists(file_))
            return;
        auto sim = Sim();
        EXPECT_EQ(Cli({"--id", "1", "read", "-o", file_}).exit, 0);
    }
    // The port opens and the servo answers again.
    void ExpectReopenWorks() {
        auto sim = Sim();
        ASSERT_TRUE(sim->IsReady()) << sim->Errors();
        const ChildRun again = Cli({"--id", "1", "version"});
        EXPECT_EQ(again.exit, 0) << Describe(again);
    }

    std::string dir_, link_, file_;
};

TEST_F(UnplugCli, HangUpAtEveryFrameOfEveryOperation) {
    for (const Operation& op : kOperations) {
        const Healthy healthy = Measure(op);
        MakeFileFor(op);
        ASSERT_GE(healthy.answered, 1) << op.name;
        for (int k = 1; k <= healthy.answered; ++k) {
            SCOPED_TRACE(std::string(op.name) + ", line hung up after " + std::to_string(k) +
                         " of its " + std::to_string(healthy.answered) + " answers");
            auto sim = Sim({"--hang-up-after", std::to_string(k)});
            ASSERT_TRUE(sim->IsReady()) << sim->Errors();
            const ChildRun run = Cli(op.args);
            EXPECT_FALSE(run.hung) << Describe(run);
            EXPECT_TRUE(DidNotSpin(run)) << Describe(run);
            if (k < healthy.answered || healthy.goesOn) {
                EXPECT_EQ(run.exit, 1) << Describe(run);
                EXPECT_TRUE(SaysTheLineFailed(run.err)) << Describe(run);
            } else { // after its last exchange: the operation was done
                EXPECT_EQ(run.exit, 0) << Describe(run);
            }
            EXPECT_EQ(sim->WaitForExit(5s), 0);
        }
        SCOPED_TRACE(std::string(op.name) + ": after the hang-ups");
        ExpectReopenWorks();
    }
}

// The power goes at a random answer of each operation (a fixed seed) for a while: the run fails
// as above without spinning through its waits, and once the servo is back the same run works.
TEST_F(UnplugCli, PowerOffMidExchangeAndBack) {
    std::mt19937 random(16);
    for (const Operation& op : kOperations) {
        const Healthy healthy = Measure(op);
        MakeFileFor(op);
        ASSERT_GE(healthy.answered, 1) << op.name;
        const int k = std::uniform_int_distribution<int>(0, healthy.answered - 1)(random);
        SCOPED_TRACE(std::string(op.name) + ", power off during answer " + std::to_string(k + 1) +
                     " of " + std::to_string(healthy.answered));
        auto sim = Sim({"--power-off-after", std::to_string(k), "--power-off-for", "700"});
        ASSERT_TRUE(sim->IsReady()) << sim->Errors();
        const auto cut = std::chrono::steady_clock::now();
        // Shorter waits for an answer, so that the run ends before the servo is back.
        std::vector<std::string> args = op.args;
        if (std::find(args.begin(), args.end(), "--timeout") == args.end())
            args.insert(args.begin(), {"--timeout", "150"});
        const ChildRun run = Cli(args);
        EXPECT_FALSE(run.hung) << Describe(run);
        EXPECT_EQ(run.exit, 1) << Describe(run);
        EXPECT_TRUE(SaysTheLineFailed(run.err)) << Describe(run);
        EXPECT_TRUE(DidNotSpin(run)) << Describe(run);
        std::this_thread::sleep_until(cut + 800ms);
        const ChildRun back = Cli(op.args);
        EXPECT_EQ(back.exit, 0) << Describe(back);
    }
}

} // namespace
