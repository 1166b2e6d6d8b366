// SIGTERM and SIGINT. During the search the first signal ends it as a spent
// budget would, with the best assignment as the last v line and the closing
// block, status 0; while the instance is read, or on a second signal, the
// process dies of the signal at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "run/clock.h"
#include "run/settings.h"
#include "search/search.h"
#include "support/checker.h"
#include "support/run.h"
#include "support/spawn.h"
#include "support/text.h"

using namespace minfalse;

namespace {

// --- In process, on a scripted clock: the signal is raised by the clock at a
// chosen step, so the whole output is fixed and can be held against the
// golden output of the same run without a signal.

int signal_to_raise = 0;      // 0 once raised
uint64_t raised_at_step = 0;  // the flip count when it went off

// A step clock that raises signo at its first reading at or after step at.
void use_signalling_clock(uint64_t flips_per_second, uint64_t at, int signo, uint64_t start_seconds = 0) {
    signal_to_raise = signo;
    raised_at_step = 0;
    use_step_clock(flips_per_second, start_seconds);
    on_step_clock_reading([at](uint64_t now) {
        if (signal_to_raise != 0 && now >= at) {
            int raised = signal_to_raise;
            signal_to_raise = 0;
            raised_at_step = now;
            raise(raised);
        }
    });
}

struct stop_case {
    const char* name;
    const char* instance;  // golden instance, never solved: runs to the budget
    uint64_t flips_per_second;
    uint64_t stop_step;
    int signo;
};

// uuf50-01 at 1000 flips per second enters the second phase (240 s) at step
// 240000; s3v70c800-1 at 2000 at step 480000.
const stop_case STOPS[] = {
    {"first_phase_term", "uuf50-01", 1000, 50000, SIGTERM},
    {"first_phase_int", "uuf50-01", 1000, 123456, SIGINT},
    {"first_block", "uuf50-01", 1000, 1, SIGTERM},
    {"second_phase", "uuf50-01", 1000, 260000, SIGTERM},
    {"first_phase_other", "s3v70c800-1", 2000, 300000, SIGTERM},
    {"second_phase_other", "s3v70c800-1", 2000, 500000, SIGINT},
};

void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

class StopInProcess : public ::testing::TestWithParam<stop_case> {};

TEST_P(StopInProcess, EndsAsABudgetWouldWithTheBestWritten) {
    const stop_case& c = GetParam();
    std::string instance = test_data(std::string("golden/") + c.instance + ".cnf");
    use_signalling_clock(c.flips_per_second, c.stop_step, c.signo);
    run_result run = run_in_process({instance});
    use_real_clock();
    ASSERT_EQ(signal_to_raise, 0) << "the signal was never raised";

    EXPECT_EQ(run.status, 0);
    std::string output = replace_all(run.output, instance, std::string(c.instance) + ".cnf");
    EXPECT_EQ(check_output(read_file(instance), output), "");
    std::vector<std::string> got = lines_of(output);
    std::vector<std::string> golden = lines_of(read_file(test_data(std::string("golden/") + c.instance + ".out")));

    // The search part is the golden run up to the stop, plus, when the best
    // had no v line yet, one v line for it; then the closing block.
    size_t s_line = 0;
    while (s_line < got.size() && got[s_line] != "s UNKNOWN") ++s_line;
    ASSERT_LT(s_line, got.size()) << output;
    ASSERT_GT(s_line, 0u);
    EXPECT_EQ(got[s_line - 1][0], 'v') << "the last result line is the best assignment";
    size_t same = 0;
    while (same < s_line && same < golden.size() && got[same] == golden[same]) ++same;
    EXPECT_TRUE(same == s_line || same + 1 == s_line) << "search lines differ from the golden run at line " << same;
    if (same + 1 == s_line) {
        // An added v line: the last o line had none after it.
        ASSERT_GT(same, 0u);
        EXPECT_EQ(got[same - 1][0], 'o');
    }

    std::vector<std::string> block(got.begin() + static_cast<long>(s_line), got.end());
    ASSERT_EQ(block.size(), 9u) << output;
    EXPECT_EQ(block[1], std::string("c instance = ") + c.instance + ".cnf");
    EXPECT_EQ(block[3], "c verifying successful!");
    EXPECT_EQ(block[4], "c tries = 1");
    uint64_t steps = std::stoull(block[5].substr(block[5].find('=') + 2));
    // The signal went off at the first clock reading at or after the chosen
    // step (an improvement or a block's end); the search ends at most one
    // flip after it.
    EXPECT_GE(raised_at_step, c.stop_step);
    EXPECT_GE(steps, raised_at_step);
    EXPECT_LE(steps, raised_at_step + 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopInProcess, ::testing::ValuesIn(STOPS),
                         [](const auto& info) { return std::string(info.param.name); });

// The search looks at the stop flag between two flips, not only at the
// budget checks: a signal in the middle of a block (raised at the clock
// reading of an improvement) ends the search at most one flip later, in
// either phase. rand3000-4.2 still improves often past step 10000, where a
// run that has already spent 240 s is in its second phase.
struct latency_case {
    const char* name;
    const char* instance;
    uint64_t start_seconds;
    uint64_t stop_step;
};

const latency_case LATENCIES[] = {
    {"first_phase", "rand3000-4.2", 0, 12345},
    {"second_phase", "rand3000-4.2", 240, 12345},
};

void PrintTo(const latency_case& c, std::ostream* os) { *os << c.name; }

class StopLatency : public ::testing::TestWithParam<latency_case> {};

TEST_P(StopLatency, MidBlockSignalEndsTheSearchWithinOneFlip) {
    const latency_case& c = GetParam();
    std::string instance = test_data(std::string("golden/") + c.instance + ".cnf");
    use_signalling_clock(1000, c.stop_step, SIGTERM, c.start_seconds);
    run_result run = run_in_process({instance});
    use_real_clock();
    ASSERT_EQ(signal_to_raise, 0) << "the signal was never raised";
    ASSERT_NE(raised_at_step % TIME_CHECK_INTERVAL, 0u) << "raised at a block's end, not in the middle of one";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(check_output(read_file(instance), run.output), "");
    std::vector<std::string> lines = lines_of(run.output);
    uint64_t steps = std::stoull(closing_value(run.output, "searchSteps"));
    EXPECT_GE(steps, raised_at_step);
    EXPECT_LE(steps, raised_at_step + 1);
    // The second phase writes a v line after each o line; the first only
    // the closing one.
    size_t v_lines = 0;
    for (const std::string& line : lines) v_lines += line.rfind("v", 0) == 0 ? 1 : 0;
    if (c.start_seconds >= DEFAULT_PRINT_START)
        EXPECT_GT(v_lines, 2u);
    else
        EXPECT_EQ(v_lines, 1u);
}

INSTANTIATE_TEST_SUITE_P(Phases, StopLatency, ::testing::ValuesIn(LATENCIES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The shipped binary and real signals.

struct child {
    pid_t pid = -1;
    int out = -1;  // read end of its standard output
};

child spawn(const std::string& instance, int pipe_size = 0) {
    child c;
    c.pid = start_command({MINFALSE_BINARY, instance}, {.pipe_size = pipe_size}, &c.out);
    return c;
}

// Reads byte by byte up to and including the first line starting with "o ".
std::string read_through_first_o_line(int fd) {
    std::string text;
    char ch;
    while (read(fd, &ch, 1) == 1) {
        text += ch;
        if (ch == '\n') {
            size_t start = text.rfind('\n', text.size() - 2);
            start = start == std::string::npos ? 0 : start + 1;
            if (text.compare(start, 2, "o ") == 0) return text;
        }
    }
    return text;
}

class StopBinary : public ::testing::TestWithParam<int> {};

// uuf50-01 is unsatisfiable: without the signal it would run the full budget.
TEST_P(StopBinary, FirstSignalGivesTheBestAnswerAndStatusZero) {
    std::string instance = test_data("golden/uuf50-01.cnf");
    child c = spawn(instance);
    std::string output = read_through_first_o_line(c.out);
    ASSERT_EQ(output.rfind("o ", 0), 0u) << output;
    kill(c.pid, GetParam());
    output += drain(c.out);
    close(c.out);
    EXPECT_EQ(wait_for(c.pid), 0);
    EXPECT_EQ(check_output(read_file(instance), output), "");
    std::vector<std::string> lines = lines_of(output);
    ASSERT_GE(lines.size(), 11u) << output;
    // ... o, v, then the closing block.
    EXPECT_EQ(lines[lines.size() - 10][0], 'v') << output;
    EXPECT_EQ(lines[lines.size() - 9], "s UNKNOWN");
    EXPECT_EQ(lines[lines.size() - 8], "c instance = " + instance);
    EXPECT_EQ(lines[lines.size() - 6], "c verifying successful!");
    EXPECT_EQ(lines[lines.size() - 5], "c tries = 1");
    EXPECT_EQ(lines.back().rfind("c totalTime = ", 0), 0u);
}

// A signal while the instance is still being read: the instance is a FIFO
// whose writer never finishes, so the reader is certainly waiting in it.
TEST_P(StopBinary, SignalWhileReadingKillsAtOnce) {
    // Named per process and signal: parallel runs must never share it.
    std::string fifo = scratch_path("loading_fifo_" + std::to_string(GetParam()));
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    child c = spawn(fifo);
    // Opening for writing succeeds once the solver has opened it for reading;
    // polled, so that a solver that never does fails the test instead of
    // hanging it.
    int writer = -1;
    for (int waited_ms = 0; writer < 0 && waited_ms < 20000; waited_ms += 10) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) usleep(10000);
    }
    ASSERT_GE(writer, 0) << "the solver never opened the instance";
    ASSERT_EQ(fcntl(writer, F_SETFL, 0), 0);
    const char partial[] = "p cnf 3 2\n1 -2 0\n2 ";
    ASSERT_EQ(write(writer, partial, sizeof partial - 1), static_cast<ssize_t>(sizeof partial - 1));
    kill(c.pid, GetParam());
    std::string output = drain(c.out);
    close(c.out);
    EXPECT_EQ(wait_for(c.pid), 128 + GetParam());
    EXPECT_EQ(output, "");
    close(writer);
    unlink(fifo.c_str());
}

INSTANTIATE_TEST_SUITE_P(Signals, StopBinary, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "TERM" : "INT"); });

// A second signal ends the process at once. The solver is held in its answer:
// the instance (rand3000-4.2 made unsatisfiable by the units 1 and -1) has a
// v line of about 18 KB, and its output pipe holds one page that nobody
// reads, so after the first signal it waits in the v line's write, whatever
// the timing, until the second signal kills it.
TEST(StopBinarySecond, SecondSignalKillsAtOnce) {
    std::string text = read_file(test_data("golden/rand3000-4.2.cnf"));
    size_t header = text.find("p cnf 3000 12600");
    ASSERT_NE(header, std::string::npos);
    text.replace(header, 16, "p cnf 3000 12602");
    if (text.back() != '\n') text += '\n';
    text += "1 0\n-1 0\n";
    std::string instance = scratch_path("unsat3000.cnf");
    write_file(instance, text);

    const int ORDERS[][2] = {{SIGTERM, SIGINT}, {SIGINT, SIGTERM}, {SIGTERM, SIGTERM}};
    for (const auto& order : ORDERS) {
        child c = spawn(instance, 4096);
        std::string output = read_through_first_o_line(c.out);
        ASSERT_EQ(output.rfind("o ", 0), 0u) << output;
        kill(c.pid, order[0]);
        // Two signals of one kind merge while pending: wait until the first
        // has been taken (its handler has run) before sending the second.
        if (order[0] == order[1]) {
            for (int i = 0; i < 10000; ++i) {
                std::string status = read_file("/proc/" + std::to_string(c.pid) + "/status");
                size_t at = status.find("ShdPnd:");
                size_t own = status.find("SigPnd:");
                if (status.compare(at + 7, 17, "\t0000000000000000") == 0 &&
                    status.compare(own + 7, 17, "\t0000000000000000") == 0)
                    break;
                usleep(1000);
            }
        }
        kill(c.pid, order[1]);
        output += drain(c.out);
        close(c.out);
        int status = wait_for(c.pid);
        EXPECT_TRUE(status == 128 + order[0] || status == 128 + order[1]) << status;
        EXPECT_EQ(output.find("s UNKNOWN"), std::string::npos);
    }
    unlink(instance.c_str());
}

}  // namespace
