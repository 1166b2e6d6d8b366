// Who runs when: the schedule's rules on their own (the head start, the
// slices, the shares by progress, the first model's share, the roles of a
// group), and whole runs whose clocks go at different speeds, which must
// give the same output but for the times.
#include <gtest/gtest.h>

#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
// GCC 12 warns of std::function members "maybe uninitialized" inside the
// regex compiler's own code at -O2 with the sanitizers; a false positive
// of the standard library's headers, not of this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>
#include <vector>

#include "driver/driver.h"
#include "run/clock.h"
#include "run/settings.h"
#include "run/tunables.h"
#include "schedule/schedule.h"
#include "support/run.h"
#include "support/text.h"
#include "support/wcnf_checker.h"

using namespace minfalse;

namespace {

// The figures the tests below count with, whatever the defaults: a head
// start and a first slice of 200 thousand flips, 64 flips a poll, a poll a
// 512 literals loaded, even shares of 4 quarters, 1 to 16 by progress, 4
// while nothing is feasible.
tunables figures() {
    tunables t;
    for (const auto& [name, value] :
         {std::pair{"sat-head-start", 200}, {"sat-first-slice", 200}, {"sat-poll-work", 64}, {"sat-load-literals", 512},
          {"sat-share-even", 4}, {"sat-share-min", 1}, {"sat-share-max", 16}, {"sat-share-infeasible", 4}})
        EXPECT_EQ(set_tunable(t, name, value), "");
    return t;
}

turn_schedule::turn_report report(int64_t polls, bool feasible, bool answered, bool ran_out, bool walk_improved) {
    turn_schedule::turn_report r;
    r.polls = polls;
    r.feasible = feasible;
    r.answered = answered;
    r.ran_out = ran_out;
    r.walk_improved = walk_improved;
    return r;
}

// The walk's flips at which the next turn is due: the first count at which
// sat_due holds (the rule is monotone in the flips).
uint64_t due_at(const turn_schedule& s) {
    uint64_t lo = 0, hi = uint64_t{1} << 40;
    while (lo < hi) {
        uint64_t mid = lo + (hi - lo) / 2;
        if (s.sat_due(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The walk goes first for its head start; each turn's slice doubles when it
// runs out with nothing to show and stays otherwise (an answer, or a turn
// cut short by the budget); the next turn comes once the walk has worked
// its share of the SAT solver's work on top of the head start.
TEST(Schedule, HeadStartSlicesAndEvenShares) {
    const tunables t = figures();
    turn_schedule s(t);
    EXPECT_EQ(due_at(s), 200000u);
    EXPECT_EQ(s.slice_polls(), 3125);
    s.turn_ended(report(3125, true, false, true, false));
    EXPECT_EQ(s.slice_polls(), 6250);
    EXPECT_EQ(due_at(s), 200000u + 3125 * 64);
    s.turn_ended(report(100, true, false, false, false));  // cut by the budget: the slice stays
    EXPECT_EQ(s.slice_polls(), 6250);
    s.turn_ended(report(50, true, true, false, false));  // an answer: the slice stays
    EXPECT_EQ(s.slice_polls(), 6250);
    EXPECT_EQ(s.sat_work(), (3125 + 100 + 50) * 64);
    // Loading counts a poll per 512 literals.
    s.loaded(512 * 10 + 7);
    EXPECT_EQ(s.sat_work(), (3125 + 100 + 50 + 10) * 64);
}

// The shares follow progress: each row is a turn's report and the walk's
// quarters per unit of SAT work after it.
TEST(Schedule, SharesFollowProgress) {
    tunables t = figures();
    ASSERT_EQ(set_tunable(t, "sat-share-infeasible", 2), "");
    struct row {
        const char* what;
        bool feasible, answered, walk_improved;
        int64_t quarters;
    };
    const row ROWS[] = {
        {"no model yet: the first model's share", false, false, false, 2},
        {"still none", false, false, true, 2},
        {"the SAT solver's model: even", false, true, false, 4},
        {"the walk improves, the SAT solver not", true, false, true, 8},
        {"again", true, false, true, 16},
        {"capped at sat-share-max", true, false, true, 16},
        {"both made progress: stays", true, true, true, 16},
        {"neither: stays", true, false, false, 16},
        {"the SAT solver's progress halves it", true, true, false, 8},
        {"again", true, true, false, 4},
        {"again", true, true, false, 2},
        {"again", true, true, false, 1},
        {"floored at sat-share-min", true, true, false, 1},
        {"the hard clauses broken again", false, false, false, 2},
        {"the first question below a bound starts even", true, false, false, 4},
    };
    turn_schedule s(t);
    EXPECT_EQ(s.walk_quarters(), 4);
    for (const row& r : ROWS) {
        s.turn_ended(report(10, r.feasible, r.answered, false, r.walk_improved));
        EXPECT_EQ(s.walk_quarters(), r.quarters) << r.what;
    }
    // Due once 4 * walk flips >= quarters * SAT work + 4 * head start.
    EXPECT_EQ(due_at(s), 200000u + static_cast<uint64_t>(s.sat_work()));
}

// The cores stall after sat-stall-turns turns of theirs in a row ran out
// with nothing below a feasible bound; an answer, a question for any
// assignment, or a turn cut short by the budget starts the count again;
// turns of the other role leave it; 0 never stalls.
TEST(Schedule, CoresStallAfterTurnsWithNothing) {
    tunables t = figures();
    ASSERT_EQ(set_tunable(t, "sat-stall-turns", 3), "");
    auto cores = [](bool feasible, bool answered, bool ran_out) {
        turn_schedule::turn_report r = report(10, feasible, answered, ran_out, false);
        r.cores = true;
        return r;
    };
    turn_schedule s(t);
    s.turn_ended(cores(true, false, true));
    s.turn_ended(cores(true, false, true));
    s.turn_ended(cores(true, true, true));  // a core: the count starts again
    s.turn_ended(cores(true, false, true));
    s.turn_ended(cores(false, false, true));  // any assignment asked for
    s.turn_ended(cores(true, false, true));
    s.turn_ended(cores(true, false, false));  // cut by the budget
    s.turn_ended(cores(true, false, true));
    s.turn_ended(cores(true, false, true));
    s.turn_ended(report(10, true, false, true, false));  // not the cores'
    EXPECT_FALSE(s.cores_stalled());
    s.turn_ended(cores(true, false, true));
    EXPECT_TRUE(s.cores_stalled());
    ASSERT_EQ(set_tunable(t, "sat-stall-turns", 0), "");
    turn_schedule never(t);
    for (int k = 0; k < 10; ++k) never.turn_ended(cores(true, false, true));
    EXPECT_FALSE(never.cores_stalled());
}

TEST(Schedule, FiguresAreTheTunables) {
    tunables t = figures();
    for (const auto& [name, value] : {std::pair{"sat-head-start", 0}, {"sat-first-slice", 7}, {"sat-poll-work", 100},
                                      {"sat-share-even", 8}, {"sat-load-literals", 10}, {"sat-library-slice", 9}})
        ASSERT_EQ(set_tunable(t, name, value), "");
    turn_schedule s(t);
    EXPECT_TRUE(s.sat_due(0));
    EXPECT_EQ(s.slice_polls(), 70);
    EXPECT_EQ(library_slice_polls(t), 90);
    s.loaded(1000);
    EXPECT_EQ(s.sat_work(), 100 * 100);
    s.turn_ended(report(70, true, false, true, false));
    EXPECT_EQ(due_at(s), 2 * 170u * 100);
    EXPECT_EQ(s.slice_polls(), 140);
    // A slice of a single poll at the least.
    ASSERT_EQ(set_tunable(t, "sat-library-slice", 1), "");
    ASSERT_EQ(set_tunable(t, "sat-poll-work", 1000000), "");
    EXPECT_EQ(library_slice_polls(t), 1);
}

// Search 0 of a run has the settings' role, search 1 the other, the rest
// none; a CNF formula only with --sat, nothing with --no-sat.
TEST(Schedule, RolesOfAGroup) {
    run_settings s;
    EXPECT_TRUE(search_has_sat(s, true, 0));
    EXPECT_TRUE(search_has_sat(s, true, 1));
    EXPECT_FALSE(search_has_sat(s, true, 2));
    EXPECT_FALSE(search_has_sat(s, false, 0));
    EXPECT_EQ(search_role(s, 0), sat_role::cores);
    EXPECT_EQ(search_role(s, 1), sat_role::below_best);
    EXPECT_EQ(search_role(s, 2), sat_role::cores);
    s.set_role(sat_role::below_best);
    EXPECT_EQ(search_role(s, 0), sat_role::below_best);
    EXPECT_EQ(search_role(s, 1), sat_role::cores);
    s.cnf_sat = true;
    EXPECT_TRUE(search_has_sat(s, false, 0));
    s.sat = false;
    EXPECT_FALSE(search_has_sat(s, true, 0));
}

// A clock of the tests' own: it moves with the walk's flips and with every
// reading (the SAT solver's polls read it now and then), each at a speed
// the test sets.
uint64_t flips_per_tick = 1;
int64_t ticks_per_reading = 0;
int64_t readings = 0;

void two_speed_clock(struct tms* into) {
    *into = {};
    const uint64_t flips = running_flips != nullptr ? *running_flips : 0;
    into->tms_utime = static_cast<clock_t>(static_cast<int64_t>(flips / flips_per_tick) + readings * ticks_per_reading);
    ++readings;
}

std::string run_at_speed(const std::vector<std::string>& args, uint64_t flips, int64_t per_reading) {
    flips_per_tick = flips;
    ticks_per_reading = per_reading;
    readings = 0;
    read_process_times = two_speed_clock;
    run_result r = run_in_process(args);
    use_real_clock();
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// Every time in the output ("1.25 s", "= 0.660000") replaced by *.
std::string without_times(const std::string& output) {
    static const std::regex seconds("[0-9]+\\.[0-9]+( s|\\b)");
    return std::regex_replace(output, seconds, "*");
}

// The same run on a fast clock and on a slow one, whose SAT turns also take
// time: the turns fall at the same points of the work, so everything but
// the times is the same. Each run ends by its own answer, before its
// limit.
TEST(Schedule, ClocksAtOtherSpeedsGiveTheSameRun) {
    const std::string path = test_data("wcnf/ram_k3_n9.wcnf");
    const std::vector<std::vector<std::string>> RUNS = {
        {"--time-limit=1000", path},
        {"--time-limit=1000", "--set", "sat-role=1", path},
        {"--time-limit=1000", "--seed=7", "--set", "sat-head-start=20", path},
    };
    for (const std::vector<std::string>& args : RUNS) {
        SCOPED_TRACE(args[args.size() - 2]);
        const std::string fast = run_at_speed(args, 100000, 0);
        const std::string slow = run_at_speed(args, 1000, 3);
        EXPECT_NE(fast.find("s OPTIMUM FOUND"), std::string::npos) << fast;
        EXPECT_EQ(without_times(fast), without_times(slow));
        EXPECT_NE(fast, slow) << "the clocks did not differ";
    }
}

// A hard part the walk cannot satisfy and the SAT solver settles by unit
// propagation: x1 and x2 fixed, then x_i xor x_i+1 xor x_i+2 fixed for
// every i (a chain of parities, each as its four clauses), so that exactly
// one assignment is feasible; a soft unit for each variable against it.
// The walk wanders among near-misses whose broken parities only move.
std::string parity_chain(int n) {
    std::vector<int> value(static_cast<size_t>(n) + 1);
    for (int v = 1; v <= n; ++v) value[static_cast<size_t>(v)] = (v * 7 + v / 3) % 2;
    auto lit = [&](int v, bool negated) { return std::to_string(negated ? -v : v); };
    std::string text = "h " + lit(1, value[1] == 0) + " 0\nh " + lit(2, value[2] == 0) + " 0\n";
    for (int i = 1; i + 2 <= n; ++i) {
        const int parity = (value[static_cast<size_t>(i)] + value[static_cast<size_t>(i) + 1] +
                            value[static_cast<size_t>(i) + 2]) % 2;
        for (int bits = 0; bits < 8; ++bits) {
            // The clause that forbids the values `bits` of the three.
            const int a = bits & 1, b = (bits >> 1) & 1, c = (bits >> 2) & 1;
            if ((a + b + c) % 2 == parity) continue;
            text += "h " + lit(i, a == 1) + " " + lit(i + 1, b == 1) + " " + lit(i + 2, c == 1) + " 0\n";
        }
    }
    for (int v = 1; v <= n; ++v)
        text += std::to_string(1 + v % 5) + " " + lit(v, value[static_cast<size_t>(v)] == 1) + " 0\n";
    return text;
}

// A first model first: where the walk alone finds no feasible assignment in
// the whole budget, the SAT solver's first turn finds the one there is, and
// the next proves it optimal.
TEST(Schedule, TheSatSolverFindsTheFirstModelTheWalkCannot) {
    const std::string text = parity_chain(300);
    const std::string path = scratch_path("parity_chain.wcnf");
    write_file(path, text);
    // Two seconds of a million flips each: within the first try (the step
    // clock reads the flips of the try that runs).
    use_step_clock(1000000);
    run_result alone = run_in_process({"--time-limit=2", "--no-sat", path});
    run_result beside = run_in_process({"--time-limit=2", path});
    use_real_clock();
    EXPECT_NE(alone.output.find("s UNKNOWN"), std::string::npos) << alone.output;
    EXPECT_EQ(alone.output.find("\no "), std::string::npos) << alone.output;
    const weighted_check check = check_weighted_output(text, beside.output);
    EXPECT_EQ(check.error, "") << beside.output;
    EXPECT_EQ(check.status, "OPTIMUM FOUND") << beside.output;
    EXPECT_NE(beside.output.find("c sat: role = cores, turns = 2, models = 1,"), std::string::npos) << beside.output;
}

}  // namespace

namespace {

// A clock that reads the real one and, at some readings, pauses the
// process that reads it: where the pauses fall depends on the process and
// on the run (pause_pattern), as the load of a machine would.
unsigned pause_pattern = 0;
unsigned pause_readings = 0;

void pausing_clock(struct tms* into) {
    real_process_times(into);
    const unsigned k = ++pause_readings * 2654435761u + static_cast<unsigned>(getpid()) * 40503u + pause_pattern;
    if (k % 7 == 0) {
        struct timespec pause = {0, static_cast<long>(k % 3000) * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Random weighted max-3-SAT: every clause soft, weights 1 to 10.
std::string random_weighted(int vars, int clauses, uint32_t seed) {
    std::string text;
    uint32_t x = seed;
    auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 8) & 0xffffff; };
    for (int c = 0; c < clauses; ++c) {
        text += std::to_string(1 + next() % 10);
        for (int k = 0; k < 3; ++k) {
            const int v = 1 + static_cast<int>(next() % static_cast<uint32_t>(vars));
            text.append(" ").append(std::to_string(next() % 2 ? v : -v));
        }
        text.append(" 0\n");
    }
    return text;
}

// The deterministic group: -j 2 run twice, its searches paused at other
// points each time, gives the same output but for the times; its o lines
// come from both searches (the group's best at each exchange). Each search
// ends at the step cap, a point of its work.
TEST(Schedule, TheDeterministicGroupIsTheSameWhateverThePauses) {
    const std::string path = scratch_path("deterministic_group.wcnf");
    write_file(path, random_weighted(150, 1400, 3));
    run_limits limits;
    limits.step_cap = 400000;
    limits.max_tries = 1;
    const std::vector<std::string> args = {"-j", "2", "--deterministic", "--set", "group-epoch=20", "--time-limit=1000",
                                           path};
    std::string outputs[2];
    for (unsigned run = 0; run < 2; ++run) {
        pause_pattern = run * 977;
        pause_readings = 0;
        read_process_times = pausing_clock;
        run_result r = run_in_process(args, limits);
        use_real_clock();
        ASSERT_EQ(r.status, 0) << r.output;
        outputs[run] = r.output;
    }
    EXPECT_EQ(without_times(outputs[0]), without_times(outputs[1]));
    EXPECT_NE(outputs[0].find("c search 2:"), std::string::npos) << outputs[0];
    const std::string lines = "\n" + outputs[0];
    size_t o_lines = 0;
    for (size_t at = lines.find("\no "); at != std::string::npos; at = lines.find("\no ", at + 1)) ++o_lines;
    EXPECT_GE(o_lines, 3u) << outputs[0];
}

}  // namespace
