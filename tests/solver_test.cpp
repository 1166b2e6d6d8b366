// The whole solver, run in this process on scripted clocks: when o and v
// lines are written, when a try and the run end, and what the closing block
// reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run/clock.h"
#include "driver/driver.h"
#include "run/settings.h"
#include "support/checker.h"
#include "support/run.h"
#include "support/text.h"
#include "search/search.h"

using namespace minfalse;

namespace {

const long TICKS = sysconf(_SC_CLK_TCK);

// The search part of an output: its lines up to "s UNKNOWN".
std::vector<std::string> search_lines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(output)) {
        if (line == "s UNKNOWN") break;
        lines.push_back(line);
    }
    return lines;
}

int count_kind(const std::vector<std::string>& lines, char kind) {
    int n = 0;
    for (const std::string& line : lines) n += !line.empty() && line[0] == kind ? 1 : 0;
    return n;
}

// The values of the first n draws of the C library's rand after seeding with
// 1: the run's first assignment.
std::vector<int> first_assignment(int n) {
    std::srand(1);
    std::vector<int> values;
    for (int i = 0; i < n; ++i) values.push_back(std::rand() & 1);
    return values;
}

std::string v_line(const std::vector<int>& values) {
    std::string line = "v";
    for (size_t i = 0; i < values.size(); ++i) line += (values[i] ? " " : " -") + std::to_string(i + 1);
    return line;
}

std::string seconds(int64_t ticks) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lf", static_cast<double>(ticks) / static_cast<double>(TICKS));
    return buf;
}

class Solver : public ::testing::Test {
protected:
    std::string write_instance(const std::string& name, const std::string& text) {
        std::string path = scratch_path("solver_" + name);
        write_file(path, text);
        paths_.push_back(path);
        return path;
    }

    run_result run(const std::string& path, const run_limits& limits = {}) { return run_in_process({path}, limits); }

    void TearDown() override {
        use_real_clock();
        for (const std::string& p : paths_) unlink(p.c_str());
    }

    std::vector<std::string> paths_;
};

TEST_F(Solver, NoClauses) {
    use_step_clock(1000);
    for (int vars : {0, 1, 5}) {
        std::string path = write_instance("no_clauses.cnf", "p cnf " + std::to_string(vars) + " 0\n");
        run_result r = run(path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "o 0\n" + v_line(first_assignment(vars)) + "\ns UNKNOWN\nc instance = " + path +
                                "\nc seed = 1\nc verifying successful!\nc tries = 1\nc searchSteps = 0\n"
                                "c optUnsatClausesCount = 0\nc optTime = 0.000000\nc totalTime = 0.000000\n");
    }
}

// Clauses that the first random assignment already satisfies: no flip.
TEST_F(Solver, SatisfiedByTheFirstAssignment) {
    std::vector<int> values = first_assignment(6);
    std::string text = "p cnf 6 5\n";
    // Each clause holds a literal that the assignment makes true; some also
    // hold a false one.
    auto lit = [&](int v) { return std::to_string(values[static_cast<size_t>(v - 1)] ? v : -v); };
    auto neg = [&](int v) { return std::to_string(values[static_cast<size_t>(v - 1)] ? -v : v); };
    text += lit(1) + " 0\n" + lit(2) + " " + neg(3) + " 0\n" + neg(4) + " " + lit(5) + " 0\n" + lit(6) + " 0\n" +
            neg(6) + " " + lit(3) + " " + neg(1) + " 0\n";
    use_step_clock(1000);
    std::string path = write_instance("first_assignment.cnf", text);
    run_result r = run(path);
    EXPECT_EQ(search_lines(r.output), (std::vector<std::string>{"o 0", v_line(values)}));
    EXPECT_EQ(closing_value(r.output, "searchSteps"), "0");
    EXPECT_EQ(closing_value(r.output, "tries"), "1");
    EXPECT_EQ(check_output(text, r.output), "");
}

// Solved in the first phase: decreasing o lines, then one v line, right
// after the o line with 0.
TEST_F(Solver, SolvedInTheFirstPhase) {
    use_step_clock(1000000);
    std::string path = test_data("golden/uf50-02.cnf");
    run_result r = run(path);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = search_lines(r.output);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "o 0");
    EXPECT_EQ(lines.back()[0], 'v');
    EXPECT_EQ(count_kind(lines, 'v'), 1);
    EXPECT_EQ(count_kind(lines, 'o'), static_cast<int>(lines.size()) - 1);
    EXPECT_EQ(check_output(read_file(path), r.output), "");
    EXPECT_EQ(closing_value(r.output, "tries"), "1");
    EXPECT_EQ(closing_value(r.output, "optUnsatClausesCount"), "0");
    EXPECT_NE(closing_value(r.output, "searchSteps"), "0");
}

// When only empty clauses are left falsified the search is over: one try,
// one v line, long before any time phase.
TEST_F(Solver, OnlyEmptyClausesLeftEndsTheRun) {
    std::string text = read_file(test_data("golden/uf20-01.cnf"));
    size_t p = text.find("p cnf 20  91");
    ASSERT_NE(p, std::string::npos);
    text.replace(p, 12, "p cnf 20 93\n0\n");
    size_t trailer = text.find("%");
    text.replace(trailer, 1, "0\n%");
    use_step_clock(1000);
    std::string path = write_instance("with_empty_clauses.cnf", text);
    run_result r = run(path);
    std::vector<std::string> lines = search_lines(r.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "o 2");
    EXPECT_EQ(count_kind(lines, 'v'), 1);
    EXPECT_EQ(lines.back()[0], 'v');
    EXPECT_EQ(closing_value(r.output, "tries"), "1");
    EXPECT_EQ(closing_value(r.output, "optUnsatClausesCount"), "2");
    EXPECT_LT(std::stoull(closing_value(r.output, "searchSteps")), 240000u);
    EXPECT_EQ(check_output(text, r.output), "");
}

// An unsatisfiable instance through both phases on a clock of 1234 flips per
// second. Budget checks fall after every 10000 flips: the first at or after
// 240 s writes the best so far, every later record writes o and v, and the
// first at or after 296 s ends the run. On this clock the instance still
// improves in the second phase.
TEST_F(Solver, UnsatisfiableThroughBothPhases) {
    const uint64_t fps = 1234;
    auto ticks_at = [&](uint64_t step) { return static_cast<int64_t>(step * TICKS / fps); };
    uint64_t phase_change = 0, end = 0;
    for (uint64_t s = 10000; end == 0; s += 10000) {
        if (phase_change == 0 && ticks_at(s) / TICKS >= 240) phase_change = s;
        if (ticks_at(s) / TICKS >= 296) end = s;
    }
    use_step_clock(fps);
    std::string path = test_data("golden/rand4sat400-9.9.cnf");
    run_result r = run(path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(check_output(read_file(path), r.output), "");
    EXPECT_EQ(closing_value(r.output, "tries"), "1");
    EXPECT_EQ(closing_value(r.output, "searchSteps"), std::to_string(end));
    EXPECT_EQ(closing_value(r.output, "totalTime"), seconds(ticks_at(end)));

    std::vector<std::string> lines = search_lines(r.output);
    size_t first_v = 0;
    while (first_v < lines.size() && lines[first_v][0] != 'v') ++first_v;
    ASSERT_LT(first_v, lines.size()) << "no v line at the phase change";
    for (size_t i = 0; i < first_v; ++i) EXPECT_EQ(lines[i][0], 'o');
    int later_records = 0;
    for (size_t i = first_v + 1; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i][0], 'o') << i;
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1][0], 'v') << i;
        ++later_records;
    }
    // The last record's time tells in which phase it was made.
    double opt = std::stod(closing_value(r.output, "optTime"));
    double change = static_cast<double>(ticks_at(phase_change)) / static_cast<double>(TICKS);
    EXPECT_GT(later_records, 0);
    EXPECT_GE(opt, change);
}

// A clock that reads the CPU ticks of each budget check from a script: zero
// at the start and during the first block, then ticks[k-1] from the k-th
// check on (the last value repeats).
std::vector<int64_t> script;
bool script_started = false;

uint64_t flips_now() { return running_flips != nullptr ? *running_flips : 0; }

void scripted_clock(struct tms* into) {
    *into = {};
    uint64_t block = script_started ? flips_now() / TIME_CHECK_INTERVAL : 0;
    script_started = true;
    if (block == 0) return;
    into->tms_utime = static_cast<clock_t>(script[std::min<size_t>(block, script.size()) - 1]);
}

struct budget_case {
    const char* name;
    std::vector<int64_t> check_ticks;  // in hundredths of a second
    uint64_t steps;                    // searchSteps reported
    bool second_phase;                 // a v line was written
};

// Test names say which case failed; gtest need not dump its bytes.
void PrintTo(const budget_case& c, std::ostream* os) { *os << c.name; }

// Whole seconds decide: 295.99 s is 295 and does not end the run, 239.99 s
// is 239 and does not start the second phase.
const budget_case BUDGET_CASES[] = {
    {"at_295_99_the_second_phase_starts", {29599, 29600}, 20000, true},
    {"at_296_the_run_ends_without_v", {29600}, 10000, false},
    {"at_239_99_still_first_phase", {23999, 24000, 29599, 29600}, 40000, true},
    {"at_240_second_phase", {24000, 24100, 29600}, 30000, true},
};

class Budget : public Solver, public ::testing::WithParamInterface<budget_case> {};

TEST_P(Budget, ChecksTruncateToWholeSeconds) {
    const budget_case& b = GetParam();
    script.clear();
    for (int64_t hundredths : b.check_ticks) script.push_back(hundredths * TICKS / 100);
    script_started = false;
    read_process_times = scripted_clock;
    std::string path = test_data("golden/uuf50-01.cnf");
    // run_in_process resets the flip count; the script must start afresh.
    run_result r = run(path);
    EXPECT_EQ(closing_value(r.output, "searchSteps"), std::to_string(b.steps));
    EXPECT_EQ(closing_value(r.output, "tries"), "1");
    std::vector<std::string> lines = search_lines(r.output);
    EXPECT_EQ(count_kind(lines, 'v') > 0, b.second_phase);
    EXPECT_EQ(check_output(read_file(path), r.output), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Budget, ::testing::ValuesIn(BUDGET_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading the instance already took 300 s: the initial record, one block of
// flips, then the report; a v line only if the block solved the instance.
TEST_F(Solver, ReadingPastTheBudget) {
    use_step_clock(1000, 300);
    std::string unsat = test_data("golden/uuf50-01.cnf");
    run_result r = run(unsat);
    EXPECT_EQ(closing_value(r.output, "searchSteps"), "10000");
    EXPECT_EQ(closing_value(r.output, "tries"), "1");
    EXPECT_EQ(closing_value(r.output, "totalTime"), "310.000000");
    std::vector<std::string> lines = search_lines(r.output);
    EXPECT_EQ(count_kind(lines, 'v'), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(check_output(read_file(unsat), r.output), "");

    std::string sat = test_data("golden/uf20-01.cnf");
    r = run(sat);
    lines = search_lines(r.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "o 0");
    EXPECT_EQ(count_kind(lines, 'v'), 1);
    EXPECT_LT(std::stoull(closing_value(r.output, "searchSteps")), 10000u);
    EXPECT_EQ(check_output(read_file(sat), r.output), "");
}

// A clock on which every try starts a hundred seconds after the previous one
// and a thousand flips take a second: the budget is spent in the fourth try.
// A try counts its flips from zero, so a reading below the previous one is
// the first checkpoint of a new try. It also notes the flip count of each
// try at its last reading.
bool tries_clock_started = false;
uint64_t tries_seen = 1;
uint64_t last_step_read = 0;
std::vector<uint64_t> steps_of_try;
void tries_clock(struct tms* into) {
    *into = {};
    if (tries_clock_started) {
        uint64_t flips = flips_now();
        if (flips < last_step_read) ++tries_seen;
        last_step_read = flips;
        into->tms_utime = static_cast<clock_t>((tries_seen - 1) * 100 * TICKS + flips * TICKS / 1000);
        if (steps_of_try.size() < tries_seen) steps_of_try.resize(tries_seen);
        steps_of_try[tries_seen - 1] = flips;
    }
    tries_clock_started = true;
}

// The step cap is a print point: the first try past it writes the best so
// far and ends at that checkpoint. The print point is passed once per run,
// so the later tries write every new best of the run with its v line (and
// nothing at their own cap); the tries go on until the budget is spent.
TEST_F(Solver, StepCapEndsTheTry) {
    run_limits limits;
    limits.step_cap = 15000;
    tries_clock_started = false;
    tries_seen = 1;
    last_step_read = 0;
    steps_of_try.clear();
    read_process_times = tries_clock;
    std::string path = test_data("golden/uuf50-01.cnf");
    run_result r = run(path, limits);
    EXPECT_EQ(closing_value(r.output, "tries"), "4");
    // The fourth try starts at 300 s: its first budget check ends it.
    EXPECT_EQ(closing_value(r.output, "searchSteps"), "10000");
    std::vector<std::string> lines = search_lines(r.output);
    size_t first_v = 0;
    while (first_v < lines.size() && lines[first_v][0] != 'v') ++first_v;
    ASSERT_LT(first_v, lines.size());
    for (size_t i = first_v + 1; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i][0], 'o') << i;
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1][0], 'v') << i;
    }
    // Each try ended at the first budget check past the cap.
    EXPECT_EQ(steps_of_try, (std::vector<uint64_t>{20000, 20000, 20000, 10000}));
    EXPECT_EQ(check_output(read_file(path), r.output), "");
}

}  // namespace
