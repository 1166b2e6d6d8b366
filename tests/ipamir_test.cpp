// The C interface as its users call it: formulas built by calls, solved
// again as they grow, checked against brute force; soft literals redeclared
// and withdrawn, assumptions that last one solve, the terminate callback,
// bad use (also of the limits, which the C++ solves refuse alike), and two
// handles solving at once in two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formula/wcnf.h"
#include "library/solve.h"
#include "minfalse/ipamir.h"
#include "support/small_wcnf.h"

namespace {

struct handle {
    void* s = ipamir_init();
    ~handle() { ipamir_release(s); }
    void hard(std::initializer_list<int32_t> clause) {
        for (int32_t lit : clause) ipamir_add_hard(s, lit);
        ipamir_add_hard(s, 0);
    }
    int32_t solve() { return ipamir_solve(s); }
    uint64_t obj() { return ipamir_val_obj(s); }
};

// A soft clause the way the interface's users write one: the clause with a
// fresh literal b as a hard clause, and b soft.
void add_small_wcnf(void* s, const small_wcnf& f) {
    for (const auto& c : f.hard) {
        for (int lit : c) ipamir_add_hard(s, lit);
        ipamir_add_hard(s, 0);
    }
    for (size_t i = 0; i < f.soft.size(); ++i) {
        int32_t b = f.vars + 1 + static_cast<int32_t>(i);
        for (int lit : f.soft[i]) ipamir_add_hard(s, lit);
        ipamir_add_hard(s, b);
        ipamir_add_hard(s, 0);
        ipamir_add_soft_lit(s, b, static_cast<uint64_t>(f.weight[i]));
    }
}

std::vector<int> model_of(void* s, int vars) {
    std::vector<int> values(static_cast<size_t>(vars) + 1, 0);
    for (int v = 1; v <= vars; ++v) {
        int32_t value = ipamir_val_lit(s, v);
        EXPECT_TRUE(value == v || value == -v) << "variable " << v << ": " << value;
        values[static_cast<size_t>(v)] = value > 0 ? 1 : 0;
    }
    return values;
}

// Solves f through a handle of its own and checks the answer against brute
// force: 30 with the optimum and a model of that cost, or 20.
void expect_proved_right(const small_wcnf& f) {
    handle h;
    add_small_wcnf(h.s, f);
    int32_t status = h.solve();
    int64_t optimum = brute_force_optimum(f);
    if (optimum < 0) {
        EXPECT_EQ(status, 20) << f.text();
        EXPECT_EQ(h.obj(), UINT64_MAX);
        EXPECT_EQ(ipamir_val_lit(h.s, 1), 0);
        return;
    }
    ASSERT_EQ(status, 30) << f.text() << minfalse_error(h.s);
    EXPECT_EQ(h.obj(), static_cast<uint64_t>(optimum)) << f.text();
    std::vector<int> values = model_of(h.s, f.vars);
    EXPECT_TRUE(feasible(f, values)) << f.text();
    EXPECT_EQ(cost(f, values), optimum) << f.text();
}

TEST(Ipamir, RandomFormulasAgainstBruteForce) {
    struct shape {
        int hard;
        int64_t most;
    };
    // Few hard clauses (always feasible), many (often infeasible), weights
    // from unit to spread over 40 bits.
    const shape SHAPES[] = {{8, 1}, {16, 9}, {14, int64_t{1} << 40}, {34, 5}};
    std::mt19937_64 rng(2026);
    for (const shape& sh : SHAPES) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(testing::Message() << "hard " << sh.hard << " round " << round);
            expect_proved_right(random_formula(rng, 10, sh.hard, 12, sh.most));
        }
    }
}

TEST(Ipamir, SoftLiteralsRedeclaredAndWithdrawn) {
    handle h;
    h.hard({1, 2});  // x1 or x2: one of them pays
    ipamir_add_soft_lit(h.s, 1, 3);
    ipamir_add_soft_lit(h.s, 2, 2);
    ASSERT_EQ(h.solve(), 30);
    EXPECT_EQ(h.obj(), 2u);
    EXPECT_EQ(ipamir_val_lit(h.s, 2), 2);
    EXPECT_EQ(ipamir_val_lit(h.s, -1), -1);  // -x1 holds: the literal itself

    ipamir_add_soft_lit(h.s, 2, 5);  // replaces 2: x1 is now the cheaper
    ASSERT_EQ(h.solve(), 30);
    EXPECT_EQ(h.obj(), 3u);
    EXPECT_EQ(ipamir_val_lit(h.s, 1), 1);

    ipamir_add_soft_lit(h.s, 1, 0);  // withdrawn: x1 is free
    ASSERT_EQ(h.solve(), 30);
    EXPECT_EQ(h.obj(), 0u);
    EXPECT_EQ(ipamir_val_lit(h.s, 1), 1);
    EXPECT_EQ(ipamir_val_lit(h.s, 2), -2);

    ipamir_add_soft_lit(h.s, -1, 4);  // the negation is a literal of its own
    ipamir_add_soft_lit(h.s, 1, 3);   // and x1 declared again
    ASSERT_EQ(h.solve(), 30);
    EXPECT_EQ(h.obj(), 3u);  // x1 true pays 3, false 4 (or 5 with x2)
    EXPECT_EQ(ipamir_val_lit(h.s, -1), 1);
}

TEST(Ipamir, AssumptionsHoldForOneSolve) {
    handle h;
    h.hard({-1, -2});  // not both
    ipamir_add_soft_lit(h.s, -1, 1);  // x1 false pays 1
    ipamir_add_soft_lit(h.s, -2, 1);
    ASSERT_EQ(h.solve(), 30);
    EXPECT_EQ(h.obj(), 1u);

    ipamir_assume(h.s, -1);
    ipamir_assume(h.s, -2);
    ASSERT_EQ(h.solve(), 30);
    EXPECT_EQ(h.obj(), 2u);
    EXPECT_EQ(ipamir_val_lit(h.s, 1), -1);

    ipamir_assume(h.s, 1);
    ipamir_assume(h.s, 2);
    EXPECT_EQ(h.solve(), 20);  // contradicts the hard clause
    EXPECT_EQ(h.obj(), UINT64_MAX);

    ASSERT_EQ(h.solve(), 30);  // the assumptions are gone
    EXPECT_EQ(h.obj(), 1u);
}

TEST(Ipamir, FormulaGrowsBetweenSolves) {
    handle h;
    EXPECT_EQ(h.solve(), 30);  // nothing to satisfy: cost 0
    EXPECT_EQ(h.obj(), 0u);
    // x1..x6 each pay 1 when true; every hard clause forces one more true.
    for (int32_t v = 1; v <= 6; ++v) ipamir_add_soft_lit(h.s, v, static_cast<uint64_t>(v));
    for (int32_t v = 1; v <= 6; ++v) {
        h.hard({v});
        ASSERT_EQ(h.solve(), 30) << v;
        EXPECT_EQ(h.obj(), static_cast<uint64_t>(v * (v + 1) / 2)) << v;
    }
    h.hard({-3});
    EXPECT_EQ(h.solve(), 20);
    h.hard({7, 8});  // the hard clauses only grow: still no solution
    EXPECT_EQ(h.solve(), 20);
    EXPECT_EQ(ipamir_val_lit(h.s, 7), 0);
}

// Pigeonhole as hard clauses: no solution, which neither the local search
// nor the SAT solver settles within any time a test has.
void add_pigeons(void* s, int holes) {
    int pigeons = holes + 1;
    auto x = [&](int p, int hole) { return p * holes + hole + 1; };
    for (int p = 0; p < pigeons; ++p) {
        for (int hole = 0; hole < holes; ++hole) ipamir_add_hard(s, x(p, hole));
        ipamir_add_hard(s, 0);
    }
    for (int hole = 0; hole < holes; ++hole)
        for (int p = 0; p < pigeons; ++p)
            for (int q = p + 1; q < pigeons; ++q) {
                ipamir_add_hard(s, -x(p, hole));
                ipamir_add_hard(s, -x(q, hole));
                ipamir_add_hard(s, 0);
            }
}

TEST(Ipamir, TerminateAndBudgetsEndASolveThatCannotEnd) {
    handle h;
    add_pigeons(h.s, 12);
    ipamir_add_soft_lit(h.s, 1, 1);
    minfalse_set_limits(h.s, 1, 0, 0);  // no budget: only the callback ends it
    struct counter {
        int calls = 0;
    } polls;
    ipamir_set_terminate(h.s, &polls, [](void* state) {
        return ++static_cast<counter*>(state)->calls >= 2000 ? 1 : 0;
    });
    EXPECT_EQ(h.solve(), 0);
    EXPECT_EQ(polls.calls, 2000);  // asked until it said stop, not after
    EXPECT_EQ(h.obj(), UINT64_MAX);

    ipamir_set_terminate(h.s, nullptr, nullptr);
    minfalse_set_limits(h.s, 1, 0, 200000);  // a flip budget
    EXPECT_EQ(h.solve(), 0);
    minfalse_set_limits(h.s, 1, 0.2, 0);  // a CPU budget of this thread
    EXPECT_EQ(h.solve(), 0);
}

TEST(Ipamir, BadUseFailsWithoutACrash) {
    {
        handle h;
        EXPECT_EQ(h.obj(), UINT64_MAX);  // before any solve
        EXPECT_EQ(ipamir_val_lit(h.s, 5), 0);
        EXPECT_EQ(ipamir_val_lit(h.s, INT32_MIN), 0);
        EXPECT_STREQ(minfalse_error(h.s), "");
    }
    struct bad_call {
        const char* name;
        void (*call)(void*);
        const char* message;
    };
    const bad_call CALLS[] = {
        {"soft literal 0", [](void* s) { ipamir_add_soft_lit(s, 0, 1); }, "ipamir_add_soft_lit: a literal cannot be 0"},
        {"soft INT32_MIN", [](void* s) { ipamir_add_soft_lit(s, INT32_MIN, 1); }, "beyond the largest variable"},
        {"hard INT32_MIN",
         [](void* s) {
             ipamir_add_hard(s, INT32_MIN);
             ipamir_add_hard(s, 0);
         },
         "ipamir_add_hard: literal -2147483648"},
        {"assume INT32_MAX", [](void* s) { ipamir_assume(s, INT32_MAX); }, "ipamir_assume:"},
        {"weight 2^63", [](void* s) { ipamir_add_soft_lit(s, 1, uint64_t{1} << 63); }, "beyond 2^63 - 1"},
    };
    for (const bad_call& c : CALLS) {
        SCOPED_TRACE(c.name);
        handle h;
        h.hard({1, 2});
        c.call(h.s);
        EXPECT_NE(std::string(minfalse_error(h.s)).find(c.message), std::string::npos) << minfalse_error(h.s);
        // The formula is no longer the caller's: every solve says so.
        EXPECT_EQ(h.solve(), 40);
        h.hard({1});
        EXPECT_EQ(h.solve(), 40);
    }
    {
        handle h;  // weights that add up to 2^63: that solve fails, then one is withdrawn
        ipamir_add_soft_lit(h.s, 1, uint64_t{1} << 62);
        ipamir_add_soft_lit(h.s, 2, uint64_t{1} << 62);
        EXPECT_EQ(h.solve(), 40);
        EXPECT_STREQ(minfalse_error(h.s), "ipamir_solve: the soft weights add up to 2^63 or more");
        ipamir_add_soft_lit(h.s, 2, 0);
        EXPECT_EQ(h.solve(), 30);
        EXPECT_EQ(h.obj(), 0u);
    }
    {
        handle h;  // a clause left open fails the solve until it is closed
        ipamir_add_hard(h.s, 1);
        EXPECT_EQ(h.solve(), 40);
        ipamir_add_hard(h.s, 0);
        EXPECT_EQ(h.solve(), 30);
        EXPECT_EQ(ipamir_val_lit(h.s, 1), 1);
    }
}

// CPU limits: 0 is none; a negative, NaN or infinite one is refused, by the
// C interface as any bad call (every later solve says 40) and by the C++
// solves with the same words.
struct limit_case {
    const char* name;
    double seconds;
    const char* refusal;  // null: taken
};
const limit_case LIMIT_CASES[] = {
    {"0: no limit", 0.0, nullptr},
    {"-0 is 0", -0.0, nullptr},
    {"a fraction of a second", 0.25, nullptr},
    {"beyond any clock", 1e300, nullptr},
    {"negative", -1.0, "the CPU time limit must be 0 (no limit) or a positive number of seconds, not -1"},
    {"barely negative", -1e-9, "not -1e-09"},
    {"NaN", std::nan(""), "not NaN"},
    {"infinite", std::numeric_limits<double>::infinity(), "not inf"},
    {"minus infinite", -std::numeric_limits<double>::infinity(), "not -inf"},
};

TEST(Ipamir, LimitsTakenOrRefused) {
    for (const limit_case& c : LIMIT_CASES) {
        SCOPED_TRACE(c.name);
        handle h;
        h.hard({1, 2});
        ipamir_add_soft_lit(h.s, 1, 2);
        int32_t set = minfalse_set_limits(h.s, 5, c.seconds, 0);
        if (c.refusal == nullptr) {
            EXPECT_EQ(set, 0);
            EXPECT_STREQ(minfalse_error(h.s), "");
            EXPECT_EQ(h.solve(), 30);
            EXPECT_EQ(h.obj(), 0u);
            continue;
        }
        EXPECT_EQ(set, 40);
        std::string error = minfalse_error(h.s);
        EXPECT_EQ(error.rfind("minfalse_set_limits: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        EXPECT_EQ(h.solve(), 40);
        // Good limits afterwards do not mend it: the caller's program went
        // wrong somewhere before.
        EXPECT_EQ(minfalse_set_limits(h.s, 5, 1.0, 0), 0);
        EXPECT_EQ(h.solve(), 40);
        EXPECT_EQ(h.obj(), UINT64_MAX);
    }
}

// Tunables by name: one taken reaches the solves (the SAT solver's first
// turn waits for a head start of a million seconds, so the local search
// alone, whose flips run out first, cannot prove its answer); an unknown
// name, a null one or a value out of range is refused as any bad call.
TEST(Ipamir, TunablesTakenOrRefused) {
    struct tunable_case {
        const char* name;
        int64_t value;
        const char* refusal;  // null: taken
        int32_t status;       // of the solve after it
    };
    const tunable_case CASES[] = {
        {"sat-head-start", 0, nullptr, 30},  // a solve's own default
        {"sat-head-start", 100000000, nullptr, 10},
        {"core-stratify", 2, nullptr, 30},
        {"bogus", 1, "minfalse_set_tunable: unknown tunable: bogus", 40},
        {nullptr, 1, "minfalse_set_tunable: no name", 40},
        {"sat-role", 2, "minfalse_set_tunable: sat-role: out of range (0 to 1): 2", 40},
        {"sat-head-start", -1, "minfalse_set_tunable: sat-head-start: out of range (0 to 100000000): -1", 40},
    };
    for (const tunable_case& c : CASES) {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(null)") + " = " + std::to_string(c.value));
        handle h;
        ipamir_add_soft_lit(h.s, 1, 2);  // 1 true costs 2, false 3: the optimum is 2
        ipamir_add_soft_lit(h.s, -1, 3);
        minfalse_set_limits(h.s, 1, 0, 20000);
        const int32_t set = minfalse_set_tunable(h.s, c.name, c.value);
        EXPECT_EQ(set, c.refusal == nullptr ? 0 : 40);
        EXPECT_STREQ(minfalse_error(h.s), c.refusal == nullptr ? "" : c.refusal);
        EXPECT_EQ(h.solve(), c.status);
        if (c.status != 40) {
            EXPECT_EQ(h.obj(), 2u);
        }
    }
}

TEST(Ipamir, LibrarySolvesRefuseTheSameLimitsFirst) {
    const std::string example = std::string(MINFALSE_TEST_DATA) + "/../examples/uf20-01.cnf";
    minfalse::formula small;
    const std::string text = "h 1 2 0\n2 -1 0\n";
    ASSERT_EQ(minfalse::parse_wcnf(small, text.data(), text.size(), nullptr), minfalse::PARSE_OK);
    for (const limit_case& c : LIMIT_CASES) {
        SCOPED_TRACE(c.name);
        minfalse::solve_limits limits;
        limits.cpu_seconds = c.seconds;
        std::string check = minfalse::check_limits(limits);
        minfalse::solve_outcome from_file = minfalse::solve_file(example.c_str(), limits, {});
        minfalse::solve_outcome from_formula = minfalse::solve_formula(small, limits, nullptr, {});
        if (c.refusal == nullptr) {
            EXPECT_EQ(check, "");
            EXPECT_EQ(from_file.status, minfalse::SOLVE_OPTIMAL) << from_file.error;
            EXPECT_EQ(from_formula.status, minfalse::SOLVE_OPTIMAL) << from_formula.error;
            continue;
        }
        EXPECT_NE(check.find(c.refusal), std::string::npos) << check;
        for (const minfalse::solve_outcome& out : {from_file, from_formula}) {
            EXPECT_EQ(out.status, minfalse::SOLVE_ERROR);
            EXPECT_EQ(out.error, check);
            EXPECT_EQ(out.cost, -1);
        }
    }
    // The limits are looked at first: a missing file with bad limits is
    // told about its limits.
    minfalse::solve_limits negative;
    negative.cpu_seconds = -2;
    EXPECT_EQ(minfalse::solve_file("/nonexistent.cnf", negative, {}).error, minfalse::check_limits(negative));
}

// Two handles solved at once from two threads give each the answer it has
// alone; a third thread's terminate stops only its own handle's solve.
TEST(Ipamir, HandlesAreIndependentAcrossThreads) {
    std::mt19937_64 rng(7);
    small_wcnf a = random_formula(rng, 12, 14, 16, 50);
    small_wcnf b = random_formula(rng, 12, 10, 16, int64_t{1} << 30);
    std::thread first([&] {
        for (int round = 0; round < 5; ++round) expect_proved_right(a);
    });
    std::thread second([&] {
        for (int round = 0; round < 5; ++round) expect_proved_right(b);
    });
    handle stuck;
    add_pigeons(stuck.s, 12);
    minfalse_set_limits(stuck.s, 1, 0, 0);
    std::atomic<bool> stop{false};
    ipamir_set_terminate(stuck.s, &stop, [](void* state) { return static_cast<std::atomic<bool>*>(state)->load() ? 1 : 0; });
    std::thread third([&] { EXPECT_EQ(stuck.solve(), 0); });
    first.join();
    second.join();
    stop.store(true);
    third.join();
}

}  // namespace

namespace {

// The anytime callback: called in order with strictly falling costs, the
// last one the answer's; a nonzero answer ends the solve with that best.
struct improvements {
    std::vector<uint64_t> costs;
    std::vector<double> seconds;
    size_t stop_at = SIZE_MAX;  // answer 1 at this call
};

int record_improvement(void* state, uint64_t cost, double seconds) {
    auto* seen = static_cast<improvements*>(state);
    seen->costs.push_back(cost);
    seen->seconds.push_back(seconds);
    return seen->costs.size() - 1 >= seen->stop_at ? 1 : 0;
}

// x1..x40 each pay 1 + v % 5 when true; hard clauses force about half of
// them: the first assignment costs far more than the optimum.
void add_forcing_formula(void* s) {
    std::mt19937_64 rng(11);
    for (int32_t v = 1; v <= 40; ++v) ipamir_add_soft_lit(s, v, static_cast<uint64_t>(1 + v % 5));
    for (int k = 0; k < 60; ++k) {
        ipamir_add_hard(s, static_cast<int32_t>(rng() % 40) + 1);
        ipamir_add_hard(s, static_cast<int32_t>(rng() % 40) + 1);
        ipamir_add_hard(s, 0);
    }
}

TEST(Ipamir, ImprovementCallbackSeesEveryBestInOrder) {
    handle h;
    add_forcing_formula(h.s);
    improvements seen;
    minfalse_set_improvement_callback(h.s, &seen, record_improvement);
    ASSERT_EQ(h.solve(), 30);
    ASSERT_FALSE(seen.costs.empty());
    for (size_t i = 1; i < seen.costs.size(); ++i) {
        EXPECT_LT(seen.costs[i], seen.costs[i - 1]) << i;
        EXPECT_GE(seen.seconds[i], seen.seconds[i - 1]) << i;
    }
    EXPECT_EQ(seen.costs.back(), h.obj());

    // Stopped at its first call: no call after it, and the answer is that
    // best or one found before the search's next checkpoint.
    const uint64_t optimum = h.obj();
    handle again;
    add_forcing_formula(again.s);
    improvements first;
    first.stop_at = 0;
    minfalse_set_improvement_callback(again.s, &first, record_improvement);
    const int32_t status = again.solve();
    ASSERT_EQ(first.costs.size(), 1u);
    EXPECT_GT(first.costs[0], optimum) << "the formula should start above its optimum";
    EXPECT_LE(again.obj(), first.costs[0]);
    EXPECT_TRUE(status == 10 || (status == 30 && again.obj() == optimum)) << status;

    // Removed: no more calls.
    minfalse_set_improvement_callback(again.s, nullptr, nullptr);
    ASSERT_EQ(again.solve(), 30);
    EXPECT_EQ(first.costs.size(), 1u);
}

// The same calls give the same answers: a sequence of solves (a budget of
// flips, new clauses, assumptions, a new weight) on two handles, the
// second with a thread burning CPU beside it, gives the same statuses,
// costs, models and improvements. The SAT solver's turns are counted in
// work, so nothing in a solve hangs on the time it took.
struct sequence_record {
    std::vector<int32_t> statuses;
    std::vector<uint64_t> costs;
    std::vector<std::vector<int>> models;
    std::vector<uint64_t> improvements;
    bool operator==(const sequence_record&) const = default;
};

sequence_record run_call_sequence() {
    handle h;
    std::mt19937_64 rng(29);
    const int vars = 200;
    auto lit = [&] { return static_cast<int32_t>(rng() % vars + 1) * (rng() % 2 ? 1 : -1); };
    for (int k = 0; k < 780; ++k) h.hard({lit(), lit(), lit()});
    for (int32_t v = 1; v <= vars; ++v) ipamir_add_soft_lit(h.s, v % 3 ? v : -v, 1 + static_cast<uint64_t>(v % 7));
    improvements seen;
    minfalse_set_improvement_callback(h.s, &seen, record_improvement);
    EXPECT_EQ(minfalse_set_limits(h.s, 3, 0.0, 200000), 0);
    sequence_record r;
    auto solve = [&] {
        r.statuses.push_back(h.solve());
        r.costs.push_back(r.statuses.back() == 10 || r.statuses.back() == 30 ? h.obj() : 0);
        r.models.push_back(r.statuses.back() == 10 || r.statuses.back() == 30 ? model_of(h.s, vars) : std::vector<int>{});
    };
    solve();
    for (int k = 0; k < 3; ++k) h.hard({lit(), lit(), lit()});
    solve();
    ipamir_assume(h.s, 5);
    ipamir_assume(h.s, -9);
    solve();
    ipamir_add_soft_lit(h.s, 2, 40);
    solve();
    r.improvements = seen.costs;
    return r;
}

TEST(Ipamir, TheSameCallsGiveTheSameAnswersUnderLoad) {
    const sequence_record quiet = run_call_sequence();
    std::atomic<bool> done{false};
    std::thread burner([&done] {
        volatile uint64_t x = 0;
        while (!done.load()) x = x + 1;
    });
    const sequence_record loaded = run_call_sequence();
    done = true;
    burner.join();
    ASSERT_EQ(quiet.statuses.size(), 4u);
    for (int32_t status : quiet.statuses) EXPECT_TRUE(status == 10 || status == 30) << status;
    EXPECT_GT(quiet.improvements.size(), 4u);
    EXPECT_TRUE(quiet == loaded);
    EXPECT_EQ(quiet.costs, loaded.costs);
    EXPECT_EQ(quiet.improvements, loaded.improvements);
}

// Every call on a null handle is refused, none crashes.
TEST(Ipamir, NullHandleIsRefusedByEveryCall) {
    void* none = nullptr;
    ipamir_add_hard(none, 1);
    ipamir_add_hard(none, 0);
    ipamir_add_soft_lit(none, 1, 3);
    ipamir_assume(none, 1);
    ipamir_set_terminate(none, nullptr, nullptr);
    minfalse_set_improvement_callback(none, nullptr, nullptr);
    EXPECT_EQ(ipamir_solve(none), 40);
    EXPECT_EQ(ipamir_val_obj(none), UINT64_MAX);
    EXPECT_EQ(ipamir_val_lit(none, 1), 0);
    EXPECT_EQ(minfalse_set_limits(none, 1, 1.0, 0), 40);
    EXPECT_STRNE(minfalse_error(none), "");
    ipamir_release(none);
}

}  // namespace
