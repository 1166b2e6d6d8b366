// The SAT partner of weighted runs, through the solver: every claim of the
// real binary on random small formulas against brute force (OPTIMUM FOUND
// only at the optimum, UNSATISFIABLE only without a feasible assignment), in
// a single run and in a group; a stop signal that comes while the SAT
// solver works on a call it cannot finish; and the turns, counted in work
// whatever the clock does, also as the tunables set them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/sat_partner.h"
#include "formula/check.h"
#include "formula/formula.h"
#include "formula/input.h"
#include "run/clock.h"
#include "run/settings.h"
#include "run/stop.h"
#include "search/search_state.h"
#include "solve/channel.h"
#include "support/generate.h"
#include "support/run.h"
#include "support/small_wcnf.h"
#include "support/text.h"
#include "support/wcnf_checker.h"

using namespace minfalse;

namespace {

struct claim_case {
    const char* name;
    int64_t most;     // soft weights are 1 to most
    int hard;         // hard clauses over 10 variables (many: often infeasible)
    bool group;       // -j 2: the first search has the partner
    const char* set = nullptr;  // a tunable NAME=VALUE for every run
};

void PrintTo(const claim_case& c, std::ostream* os) { *os << c.name; }

class ClaimsAgainstBruteForce : public ::testing::TestWithParam<claim_case> {};

// Every run of the binary proves its answer within the budget, and the
// answer is the brute force's: the optimum with OPTIMUM FOUND, or
// UNSATISFIABLE exactly when no assignment satisfies the hard clauses.
TEST_P(ClaimsAgainstBruteForce, EveryProofIsRight) {
    const claim_case& c = GetParam();
    std::mt19937_64 rng(static_cast<uint64_t>(c.most) * 31 + static_cast<uint64_t>(c.hard));
    int infeasible = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        small_wcnf f = random_formula(rng, 10, c.hard, 14, c.most);
        std::string text = f.text();
        std::string path = scratch_path("sat_partner_claim.wcnf");
        write_file(path, text);
        std::vector<std::string> args = {"--time-limit=20", path};
        if (c.group) args.insert(args.begin(), "-j2");
        if (c.set != nullptr) args.insert(args.begin(), {"--set", c.set});
        run_result r = run_binary(args);
        ASSERT_EQ(r.status, 0) << r.output;
        weighted_check check = check_weighted_output(text, r.output);
        EXPECT_EQ(check.error, "") << text << r.output;
        int64_t optimum = brute_force_optimum(f);
        if (optimum < 0) {
            ++infeasible;
            EXPECT_EQ(check.status, "UNSATISFIABLE") << text << r.output;
        } else {
            EXPECT_EQ(check.status, "OPTIMUM FOUND") << text << r.output;
            EXPECT_EQ(check.cost, optimum) << text << r.output;
            EXPECT_EQ(closing_value(r.output, "lower bound"), std::to_string(optimum)) << r.output;
        }
    }
    if (c.hard >= 30) {
        EXPECT_GT(infeasible, 0);  // the table covers the proof of infeasibility
    }
}

const claim_case CLAIM_CASES[] = {
    {"unit_weights", 1, 12, false},
    {"small_weights", 9, 18, false},
    {"spread_weights", int64_t{1} << 40, 15, false},  // the coarse resolutions of the bound
    {"often_infeasible", 5, 34, false},
    {"group", 9, 18, true},
    {"group_often_infeasible", 5, 34, true},
    // The cores give way to the questions below the best at their first
    // turn with nothing: both roles' claims in one run.
    {"cores_then_below_best", 9, 18, false, "sat-stall-turns=1"},
    {"cores_then_below_best_infeasible", 5, 34, false, "sat-stall-turns=1"},
};

INSTANTIATE_TEST_SUITE_P(Random, ClaimsAgainstBruteForce, ::testing::ValuesIn(CLAIM_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop signal while the SAT solver works: the call ends at its next poll
// and the run closes with the best assignment, unproved. On the step clock
// no time passes during the call; the signal comes at a clock reading that
// repeats the flip count of the one before, which only the SAT solver's
// polls do, well before the turn's work (48 readings) is done.
TEST(SatPartnerStop, ASignalEndsACallThatCannotFinish) {
    std::string text = pigeons(11);
    std::string path = scratch_path("sat_partner_pigeons.wcnf");
    write_file(path, text);
    static uint64_t last_step = 0;
    static int repeats = 0;
    static int after_signal = 0;
    last_step = UINT64_MAX;
    repeats = 0;
    after_signal = -1;
    use_step_clock(1000000);
    on_step_clock_reading([](uint64_t step) {
        if (after_signal >= 0) {
            ++after_signal;
            return;
        }
        repeats = step == last_step ? repeats + 1 : 0;
        last_step = step;
        if (repeats == 20) {
            stop_signal = SIGTERM;
            after_signal = 0;
        }
    });
    run_result r = run_in_process({"--time-limit=100", path});
    use_real_clock();
    ASSERT_GE(after_signal, 0) << "no SAT call ran long enough";
    // The call ends at once: a reading or two of its own, then the end of
    // the run.
    EXPECT_LE(after_signal, 8);
    weighted_check check = check_weighted_output(text, r.output);
    EXPECT_EQ(check.error, "") << r.output;
    EXPECT_EQ(check.status, "SATISFIABLE");
    EXPECT_EQ(check.cost, 1);
    EXPECT_NE(r.output.find("c verifying successful!"), std::string::npos);
}

// A channel that is nobody: the turns only read its stop.
class quiet_channel : public group_channel {
public:
    int64_t group_best() override { return -1; }
    bool second_phase() override { return false; }
    bool stop() override { return false; }
    bool take_save_request() override { return false; }
    bool writer_is_local() const override { return true; }
    void tell(member_note, int64_t) override {}
    void save(const int*, const saved_stats&) override {}
    void progress(int64_t, uint64_t, int64_t) override {}
    void finish(search_end) override {}
};

// A clock of whole ticks that, while running, moves scripted_speed ticks at
// every reading: a SAT call that polls it sees its time go by, as fast as
// the test says.
int64_t scripted_ticks = 0;
int64_t scripted_speed = 1;
bool scripted_running = false;

void scripted_times(struct tms* into) {
    *into = {};
    into->tms_utime = static_cast<clock_t>(scripted_ticks);
    if (scripted_running) scripted_ticks += scripted_speed;
}

// A SAT partner on the scripted clock, over a formula given as text, with a
// channel of the test's choice. turn(at, bound) runs one turn from tick at
// on all-false phases, expects no answer from it, and gives the polls of the
// SAT solver's stop test it took (the schedule's count of its work).
class scripted_partner {
public:
    scripted_partner(const std::string& text, const run_settings& settings, group_channel& channel)
        : settings_(settings) {
        std::string path = scratch_path("sat_partner_scripted.wcnf");
        write_file(path, text);
        std::string message;
        loaded = build_instance(path.c_str(), f_, &message) == load_status::loaded;
        read_process_times = scripted_times;
        scripted_ticks = 0;
        scripted_speed = 1;
        scripted_running = false;
        clock_.record_start();
        // The programs' budget, as run_member makes it.
        budget_.set_whole_seconds(settings_.cpu_limit);
        budget_.watch_signals(channel.watches_signals());
        budget_.set_group_stop([&channel] { return channel.stop(); });
        partner = std::make_unique<sat_partner>(f_, settings_, channel, budget_);
        phases_.assign(static_cast<size_t>(f_.num_vars) + 1, 0);
    }
    ~scripted_partner() {
        partner.reset();
        use_real_clock();
    }

    int64_t turn(int64_t at, int64_t bound) {
        const uint64_t before = partner->figures().work;
        EXPECT_EQ(ask(at, bound, phases_), sat_turn_result::none);
        return static_cast<int64_t>(partner->figures().work - before);
    }

    // One turn from tick at on the given phases, with its answer.
    sat_turn_result ask(int64_t at, int64_t bound, const std::vector<int>& phases) {
        scripted_ticks = at;
        scripted_running = true;
        sat_turn_result answer = partner->turn(bound, phases.data());
        scripted_running = false;
        return answer;
    }

    const formula& f() const { return f_; }

    bool loaded = false;
    std::unique_ptr<sat_partner> partner;

private:
    formula f_;
    run_settings settings_;
    cpu_clock clock_;
    run_budget budget_{clock_};
    std::vector<int> phases_;
};

// The turns fall by work, never by time: the walk goes first for its head
// start (here 200 thousand flips), the first turn lasts exactly its slice
// (200 thousand flips' worth: 3125 polls at 64 flips a poll), one that runs out
// with nothing doubles the next, and the next turn comes once the walk has
// worked as much again (even shares while neither side makes progress),
// whatever the clock does meanwhile. A turn cut short by the run's CPU
// limit leaves the slice as it was. In both roles.
class SatPartnerTurns : public ::testing::TestWithParam<sat_role> {};

TEST_P(SatPartnerTurns, WorkNotTimeBoundsEachTurn) {
    ASSERT_EQ(cpu_ticks_per_second(), 100) << "the ticks below are hundredths";
    std::vector<int64_t> polls_by_speed[2];
    for (int64_t speed : {1, 7}) {
        SCOPED_TRACE(speed);
        run_settings settings;
        settings.cpu_limit = 20;
        settings.set_role(GetParam());
        for (const auto& [name, value] : {std::pair{"sat-head-start", 200}, {"sat-first-slice", 200},
                                          {"sat-poll-work", 64}, {"sat-share-even", 4}})
            ASSERT_EQ(set_tunable(settings.tune, name, value), "");
        quiet_channel channel;
        scripted_partner p(pigeons(11), settings, channel);
        ASSERT_TRUE(p.loaded);
        scripted_speed = speed;
        EXPECT_FALSE(p.partner->due(199999));
        EXPECT_TRUE(p.partner->due(200000));
        std::vector<int64_t>& polls = polls_by_speed[speed == 1 ? 0 : 1];
        // Below cost 1 there is nothing, and no call here can show it.
        polls.push_back(p.turn(10, 1));
        EXPECT_EQ(polls.back(), 3125);
        // Loading the formula into the SAT solver (1584 literals) is 3 polls'
        // worth of its work too.
        const uint64_t next = 200000 + (3125 + 3) * 64;
        EXPECT_FALSE(p.partner->due(next - 1));
        EXPECT_TRUE(p.partner->due(next));
        polls.push_back(p.turn(10, 1));
        EXPECT_EQ(polls.back(), 6250);
        // The budget ends at 2000 ticks: a turn that starts at 1990 ends
        // there, a reading (64 polls) or so after, and the slice stays.
        const int64_t cut = p.turn(1990, 1);
        EXPECT_GE(cut, 64);
        EXPECT_LE(cut, 64 * (10 / speed + 2));
        polls.push_back(p.turn(10, 1));
        EXPECT_EQ(polls.back(), 12500);
    }
    EXPECT_EQ(polls_by_speed[0], polls_by_speed[1]);
}

// The partner's figures are the tunables': a head start of 25 thousand
// flips, a first slice of 30 thousand flips' worth at 10 flips a poll
// (3000 polls).
TEST_P(SatPartnerTurns, FollowTheTunables) {
    run_settings settings;
    settings.cpu_limit = 1000;
    settings.set_role(GetParam());
    for (const auto& [name, value] : {std::pair{"sat-head-start", 25}, {"sat-first-slice", 30}, {"sat-poll-work", 10}})
        ASSERT_EQ(set_tunable(settings.tune, name, value), "");
    quiet_channel channel;
    scripted_partner p(pigeons(11, true), settings, channel);
    ASSERT_TRUE(p.loaded);
    EXPECT_FALSE(p.partner->due(24999));
    EXPECT_TRUE(p.partner->due(25000));
    EXPECT_EQ(p.turn(10, 5), 3000);
    // The loading: 1585 literals, 3 polls.
    EXPECT_FALSE(p.partner->due(25000 + 30030 - 1));
    EXPECT_TRUE(p.partner->due(25000 + 30030));
    EXPECT_EQ(p.turn(10, 5), 6000);
}

INSTANTIATE_TEST_SUITE_P(Roles, SatPartnerTurns, ::testing::Values(sat_role::cores, sat_role::below_best),
                         [](const auto& info) { return std::string(info.param == sat_role::cores ? "cores" : "below_best"); });

// A verbose run shows a progress line about once per CPU second of a long
// turn of the SAT solver, when the search's own lines cannot come.
TEST(SatPartnerProgress, LongTurnsShowProgress) {
    ASSERT_EQ(cpu_ticks_per_second(), 100) << "the ticks below are hundredths";
    run_settings settings;
    settings.cpu_limit = 100;
    settings.verbose = true;
    ASSERT_EQ(set_tunable(settings.tune, "sat-first-slice", 200), "");
    ASSERT_EQ(set_tunable(settings.tune, "sat-poll-work", 64), "");
    struct recording_channel final : quiet_channel {
        std::vector<sat_progress_figures> lines;
        void sat_progress_line(const sat_progress_figures& figures) override { lines.push_back(figures); }
    } channel;
    scripted_partner p(pigeons(11), settings, channel);
    ASSERT_TRUE(p.loaded);
    // Slices of 3125, 6250 and 12500 polls, a tick every 64: 48, 97 and 195
    // ticks; only the last passes a second.
    for (int turn = 0; turn < 3; ++turn) {
        p.turn(10, 1);
        EXPECT_EQ(channel.lines.size(), turn < 2 ? 0u : 1u) << turn;
    }
    ASSERT_EQ(channel.lines.size(), 1u);
    EXPECT_NEAR(channel.lines[0].turn_seconds, 1.0, 0.05);
    EXPECT_EQ(channel.lines[0].bound, 1);
}

}  // namespace

namespace {

// A chain of hard clauses (x_i or x_i+1) over the first n variables, and
// soft clauses over three others: the hard part has many models, and the
// cost is the soft part's alone.
std::string chain(int n) {
    std::string body;
    for (int i = 1; i < n; ++i) body += "h " + std::to_string(i) + " " + std::to_string(i + 1) + " 0\n";
    const std::string y1 = std::to_string(n + 1), y2 = std::to_string(n + 2), y3 = std::to_string(n + 3);
    body += "3 " + y1 + " " + y2 + " 0\n";
    body += "2 -" + y1 + " " + y3 + " 0\n";
    body += "1 -" + y2 + " -" + y3 + " 0\n";
    return body;
}

}  // namespace

// The hand-over in both directions. The search's assignment, given as the
// phases, is where the SAT solver's model lies: on the hard part, which the
// phases satisfy, the model is the phases themselves, both when any
// feasible assignment is asked for and when a cheaper one is (the soft part
// changes; in the cores' role only the first: their cheaper model is the
// cores' own). Each model becomes the start of the search's next try, which
// begins exactly there, feasible, at the model's cost.
class SatPartnerHandOver : public ::testing::TestWithParam<sat_role> {};

TEST_P(SatPartnerHandOver, ThePhasesAreTheModelAndTheSearchStartsFromIt) {
    run_settings settings;
    settings.cpu_limit = 100;
    settings.set_role(GetParam());
    quiet_channel channel;
    const int n = 40;
    scripted_partner p(chain(n), settings, channel);
    ASSERT_TRUE(p.loaded);
    std::mt19937 rng(5);
    std::vector<std::vector<int>> searches;
    for (int k = 0; k < 2; ++k) {
        // A random model of the hard part (every gap in the chain closed),
        // with the soft part all false: cost 3.
        std::vector<int> values(static_cast<size_t>(n) + 4, 0);
        for (int v = 1; v <= n; ++v) values[static_cast<size_t>(v)] = static_cast<int>(rng() & 1);
        for (int v = 1; v < n; ++v) {
            if (values[static_cast<size_t>(v)] == 0 && values[static_cast<size_t>(v) + 1] == 0)
                values[static_cast<size_t>(v) + 1] = 1;
        }
        searches.push_back(values);
    }
    search_state search(p.f());
    search.begin_search_run(1);
    const int64_t bounds[] = {ANY_COST, 3};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::vector<int>& phases = searches[static_cast<size_t>(k)];
        ASSERT_EQ(p.ask(10, bounds[k], phases), sat_turn_result::improved);
        ASSERT_TRUE(p.partner->has_start());
        const int* model = p.partner->take_start();
        EXPECT_FALSE(p.partner->has_start());
        std::string got, want;
        for (int v = 1; v <= n; ++v) got += std::to_string(model[v]), want += std::to_string(phases[static_cast<size_t>(v)]);
        if (k == 0 || GetParam() == sat_role::below_best) {
            EXPECT_EQ(got, want);
        }
        int64_t hard = -1;
        const int64_t cost = weighted_cost(p.f(), model, &hard);
        EXPECT_EQ(hard, 0);
        if (bounds[k] != ANY_COST) {
            EXPECT_LT(cost, bounds[k]);
        }
        search.init_from_feasible(model);
        for (int v = 1; v <= p.f().num_vars; ++v) ASSERT_EQ(search.cur_soln[v], model[v]) << "variable " << v;
        EXPECT_EQ(search.hard_unsat_count, 0);
        EXPECT_EQ(search.current_cost(), cost);
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, SatPartnerHandOver, ::testing::Values(sat_role::cores, sat_role::below_best),
                         [](const auto& info) { return std::string(info.param == sat_role::cores ? "cores" : "below_best"); });
