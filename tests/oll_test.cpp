// The core-guided lower-bound engine against brute force. Random small
// weighted formulas in several weight shapes are solved in small conflict
// budgets, so that the intermediate bounds are seen: every lower bound stays
// at or below the optimum, every model is a model at the cost it claims,
// every core is unsatisfiable beside the hard clauses (checked by brute force
// over the original variables, a totalizer output read as "at least k of its
// inputs violated"), every hardened term holds in every optimum, and the run
// ends at the optimum or at infeasible; so too with the soft clauses all
// units, or units first. Then clauses added between solves,
// a stop test, a case built for hardening, and the totalizer alone.
#include <gtest/gtest.h>

#include <cadical.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "engine/core_engine.h"
#include "engine/totalizer.h"

using namespace minfalse;

namespace {

// ---- The totalizer alone --------------------------------------------------

// How outputs are made: all at once, one bound at a time, or in two jumps.
enum class build_order { at_once, one_by_one, two_jumps };

struct totalizer_case {
    int inputs;
    build_order order;
};

void PrintTo(const totalizer_case& c, std::ostream* os) {
    *os << c.inputs << (c.order == build_order::at_once ? " at once" : c.order == build_order::one_by_one ? " one by one" : " two jumps");
}

class TotalizerCounts : public ::testing::TestWithParam<totalizer_case> {};

// For every assignment of the inputs and every k: with output k assumed
// false, the clauses are unsatisfiable exactly when k or more inputs are
// true (forced when they should be, never forced otherwise).
TEST_P(TotalizerCounts, OutputKIsForcedExactlyWhenKInputsAreTrue) {
    const int n = GetParam().inputs;
    CaDiCaL::Solver cdcl;
    int next = n;
    std::vector<int> inputs;
    for (int v = 1; v <= n; ++v) inputs.push_back(v);
    totalizer tot(inputs);
    const auto fresh = [&next] { return ++next; };
    const auto add = [&cdcl](const std::vector<int>& c) {
        for (int l : c) cdcl.add(l);
        cdcl.add(0);
    };
    switch (GetParam().order) {
    case build_order::at_once:
        tot.extend(n, fresh, add);
        break;
    case build_order::one_by_one:
        for (int b = 1; b <= n; ++b) {
            tot.extend(b, fresh, add);
            EXPECT_EQ(tot.built(), b);
        }
        break;
    case build_order::two_jumps:
        tot.extend(n / 2, fresh, add);
        EXPECT_EQ(tot.built(), n / 2);
        tot.extend(n + 3, fresh, add);  // beyond n: n outputs
        break;
    }
    ASSERT_EQ(tot.built(), n);
    for (int mask = 0; mask < (1 << n); ++mask) {
        int count = 0;
        for (int i = 0; i < n; ++i) count += (mask >> i) & 1;
        for (int k = 1; k <= n; ++k) {
            for (int i = 0; i < n; ++i) cdcl.assume((mask >> i) & 1 ? i + 1 : -(i + 1));
            cdcl.assume(-tot.output(k));
            const int result = cdcl.solve();
            EXPECT_EQ(result, count >= k ? 20 : 10) << "mask " << mask << " k " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TotalizerSizes, TotalizerCounts,
                         ::testing::Values(totalizer_case{1, build_order::at_once}, totalizer_case{2, build_order::at_once},
                                           totalizer_case{3, build_order::one_by_one}, totalizer_case{5, build_order::at_once},
                                           totalizer_case{5, build_order::one_by_one}, totalizer_case{6, build_order::two_jumps},
                                           totalizer_case{7, build_order::one_by_one}, totalizer_case{8, build_order::two_jumps}));

TEST(TotalizerBuild, ABoundBelowTheInputsMakesOnlyThoseOutputs) {
    int next = 10;
    int clauses = 0;
    totalizer tot({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const auto fresh = [&next] { return ++next; };
    const auto add = [&clauses](const std::vector<int>&) { ++clauses; };
    tot.extend(2, fresh, add);
    EXPECT_EQ(tot.built(), 2);
    const int at_two = clauses;
    tot.extend(2, fresh, add);  // again: nothing new
    EXPECT_EQ(clauses, at_two);
    tot.extend(3, fresh, add);
    EXPECT_EQ(tot.built(), 3);
    EXPECT_GT(clauses, at_two);
}

// ---- Small weighted formulas and brute force -------------------------------

struct formula {
    int vars = 0;
    std::vector<std::vector<int>> hard;
    std::vector<std::vector<int>> soft;
    std::vector<int64_t> weight;
};

bool satisfied(const std::vector<int>& clause, uint32_t x) {
    for (int l : clause)
        if ((((x >> (std::abs(l) - 1)) & 1) != 0) == (l > 0)) return true;
    return false;
}

bool feasible(const formula& f, uint32_t x) {
    for (const auto& c : f.hard)
        if (!satisfied(c, x)) return false;
    return true;
}

int64_t cost(const formula& f, uint32_t x) {
    int64_t c = 0;
    for (size_t i = 0; i < f.soft.size(); ++i)
        if (!satisfied(f.soft[i], x)) c += f.weight[i];
    return c;
}

struct brute {
    bool feasible = false;
    int64_t optimum = INT64_MAX;
    std::vector<uint32_t> optima;  // every optimal assignment
};

brute solve_by_brute_force(const formula& f) {
    brute b;
    for (uint32_t x = 0; x < (1u << f.vars); ++x) {
        if (!feasible(f, x)) continue;
        b.feasible = true;
        const int64_t c = cost(f, x);
        if (c < b.optimum) b.optimum = c, b.optima.clear();
        if (c == b.optimum) b.optima.push_back(x);
    }
    return b;
}

uint32_t packed(const std::vector<int>& model, int vars) {
    uint32_t x = 0;
    for (int v = 1; v <= vars && v < static_cast<int>(model.size()); ++v)
        if (model[static_cast<size_t>(v)]) x |= 1u << (v - 1);
    return x;
}

// Whether assignment x violates a term of the engine: a soft clause's term
// where the clause is falsified, a totalizer output where at least that many
// of the totalizer's input terms are violated.
bool violated(const core_engine& e, const formula& f, int term, uint32_t x) {
    const core_engine::term_info& t = e.term(term);
    if (t.soft >= 0) return !satisfied(f.soft[static_cast<size_t>(t.soft)], x);
    int count = 0;
    for (int in : e.totalizer_terms(t.totalizer)) count += violated(e, f, in, x) ? 1 : 0;
    return count >= t.at_least;
}

// No assignment of the hard clauses lets every member of the core hold.
void expect_is_core(const core_engine& e, const formula& f, const core_engine::core& c) {
    ASSERT_FALSE(c.terms.empty());
    for (uint32_t x = 0; x < (1u << f.vars); ++x) {
        if (!feasible(f, x)) continue;
        bool all_hold = true;
        for (int t : c.terms) all_hold = all_hold && !violated(e, f, t, x);
        ASSERT_FALSE(all_hold) << "assignment " << x << " satisfies a core of " << c.terms.size() << " terms";
    }
}

// Everything that must hold of the engine after any call, against brute
// force: the bounds, the model, the hardened terms, the cores from `from`.
void expect_consistent(const core_engine& e, const formula& f, const brute& b, size_t from_core) {
    if (b.feasible) {
        EXPECT_LE(e.lower_bound(), b.optimum);
        EXPECT_GE(e.upper_bound(), b.optimum);
    }
    if (!e.best_model().empty()) {
        const uint32_t x = packed(e.best_model(), f.vars);
        EXPECT_TRUE(feasible(f, x));
        EXPECT_EQ(cost(f, x), e.upper_bound());
    }
    for (int t : e.hardened_terms())
        for (uint32_t x : b.optima) EXPECT_FALSE(violated(e, f, t, x)) << "a hardened term removes optimum " << x;
    for (size_t c = from_core; c < e.cores().size(); ++c) expect_is_core(e, f, e.cores()[c]);
}

struct weight_shape {
    const char* name;
    std::vector<int64_t> choices;  // weights drawn from these, or
    int64_t most = 0;              // from 1..most
};

void PrintTo(const weight_shape& s, std::ostream* os) { *os << s.name; }

int64_t draw_weight(std::mt19937_64& rng, const weight_shape& s) {
    if (!s.choices.empty()) return s.choices[rng() % s.choices.size()];
    return 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(s.most));
}

std::vector<int> random_clause(std::mt19937_64& rng, int vars, int min_len, int max_len) {
    std::vector<int> clause;
    const int len = min_len + static_cast<int>(rng() % static_cast<uint64_t>(max_len - min_len + 1));
    for (int k = 0; k < len; ++k) {
        const int v = 1 + static_cast<int>(rng() % static_cast<uint64_t>(vars));
        clause.push_back(rng() % 2 ? v : -v);
    }
    return clause;
}

// 6 to 12 variables, 10 to 34 hard clauses (more with more variables, few
// units, mostly three literals: so that most formulas are satisfiable and
// some are not), 5 to 20 soft clauses of 1 to 3 literals; now and then an
// empty soft clause (a fixed cost).
formula random_formula(std::mt19937_64& rng, const weight_shape& shape) {
    formula f;
    f.vars = 6 + static_cast<int>(rng() % 7);
    const int hard = 10 + static_cast<int>(rng() % static_cast<uint64_t>(2 * f.vars + 1));
    for (int i = 0; i < hard; ++i) {
        const int shortest = rng() % 15 == 0 ? 1 : rng() % 3 == 0 ? 2 : 3;
        f.hard.push_back(random_clause(rng, f.vars, shortest, 3));
    }
    const int soft = 5 + static_cast<int>(rng() % 16);
    for (int i = 0; i < soft; ++i) {
        f.soft.push_back(rng() % 25 == 0 ? std::vector<int>{} : random_clause(rng, f.vars, 1, 3));
        f.weight.push_back(draw_weight(rng, shape));
    }
    return f;
}

void load(core_engine& e, const formula& f) {
    for (const auto& c : f.hard) e.add_hard(c.data(), static_cast<int>(c.size()));
    for (size_t i = 0; i < f.soft.size(); ++i) e.add_soft(f.soft[i].data(), static_cast<int>(f.soft[i].size()), f.weight[i]);
}

// Solves in small random budgets until an answer, checking after every call.
core_status solve_in_steps(core_engine& e, const formula& f, const brute& b, std::mt19937_64& rng) {
    for (int calls = 0; calls < 20000; ++calls) {
        const size_t cores_before = e.cores().size();
        const core_status s = e.solve(1 + static_cast<int64_t>(rng() % 30));
        expect_consistent(e, f, b, cores_before);
        if (::testing::Test::HasFailure()) return s;
        if (s == core_status::optimal || s == core_status::infeasible) return s;
        EXPECT_EQ(s, core_status::budget);
    }
    ADD_FAILURE() << "no answer after 20000 calls";
    return core_status::budget;
}

void expect_answer(const core_engine& e, const brute& b, core_status s) {
    if (!b.feasible) {
        EXPECT_EQ(s, core_status::infeasible);
        return;
    }
    ASSERT_EQ(s, core_status::optimal);
    EXPECT_EQ(e.lower_bound(), b.optimum);
    EXPECT_EQ(e.upper_bound(), b.optimum);
}

const weight_shape SHAPES[] = {
    {"equal", {1}, 0},
    {"few_distinct", {1, 3, 10}, 0},
    {"many_distinct", {}, 1000},
    {"up_to_2_40", {}, int64_t{1} << 40},
    {"apart", {1, 100, 10000, int64_t{1} << 40}, 0},
};

struct run_case {
    weight_shape shape;
    bool minimise;
    bool hardening;
};

void PrintTo(const run_case& c, std::ostream* os) {
    *os << c.shape.name << (c.minimise ? " minimised" : " plain") << (c.hardening ? " hardening" : "");
}

class OllAgainstBruteForce : public ::testing::TestWithParam<run_case> {};

TEST_P(OllAgainstBruteForce, BoundsCoresAndAnswersHoldAtEveryStep) {
    std::mt19937_64 rng(20240611 + static_cast<uint64_t>(GetParam().shape.most) + GetParam().shape.choices.size());
    int feasible_runs = 0, infeasible_runs = 0;
    int64_t cores = 0, hardened = 0, output_cores = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const formula f = random_formula(rng, GetParam().shape);
        const brute b = solve_by_brute_force(f);
        core_engine e;
        e.set_minimise(GetParam().minimise);
        e.set_hardening(GetParam().hardening);
        // Some runs reserve the SAT solver's variables first, as a run
        // does: exactly the formula's, some beyond them (made before any
        // clause names them, the engine's own past them), or as many as a
        // large formula's, which also changes the SAT solver's options.
        if (round % 4 == 1) e.reserve(f.vars + round % static_cast<int>(f.soft.size() + 1));
        if (round % 20 == 3) e.reserve(1 << 16);
        load(e, f);
        if (round % 3 == 0) {
            std::vector<int> phases(static_cast<size_t>(f.vars) + 1);
            for (int& p : phases) p = static_cast<int>(rng() % 2);
            e.set_phases(phases.data(), f.vars);
        }
        const core_status s = solve_in_steps(e, f, b, rng);
        expect_answer(e, b, s);
        if (HasFailure()) return;
        // Solved again: the same answer at once.
        EXPECT_EQ(e.solve(0), s);
        (b.feasible ? feasible_runs : infeasible_runs)++;
        cores += e.stats().cores;
        hardened += e.stats().hardened;
        for (const auto& c : e.cores())
            for (int t : c.terms) output_cores += e.term(t).totalizer >= 0 ? 1 : 0;
    }
    // The generator gives both kinds, and the runs take cores.
    EXPECT_GT(feasible_runs, 20);
    EXPECT_GT(infeasible_runs, 0);
    EXPECT_GT(cores, 0);
    EXPECT_GT(output_cores, 0);  // totalizer outputs were in cores in their turn
    if (!GetParam().hardening) {
        EXPECT_EQ(hardened, 0);
    } else if (GetParam().shape.choices.size() != 1) {
        EXPECT_GT(hardened, 0);
    }
}

std::vector<run_case> all_run_cases() {
    std::vector<run_case> cases;
    for (const auto& s : SHAPES)
        for (const auto& [minimise, hardening] : {std::pair{true, true}, {false, true}, {true, false}})
            cases.push_back({s, minimise, hardening});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OllShapes, OllAgainstBruteForce, ::testing::ValuesIn(all_run_cases()));

// The engine's options at the ends of their tunables' ranges change how
// cores are taken, never a bound or an answer; trimming and minimisation
// off by their sizes drop no literal from any core.
TEST(OllOptions, EveryOptionKeepsBoundsAndAnswers) {
    struct option_case {
        const char* name;
        core_options options;
        int trims;  // 1: some literal is dropped from some core; 0: none is; -1: either
    };
    auto with = [](void (*change)(core_options&)) {
        core_options o;
        change(o);
        return o;
    };
    const option_case CASES[] = {
        {"defaults", {}, 1},
        {"no_trimming_nor_dropping", with([](core_options& o) { o.trim_rounds = 0, o.minimise_max_size = 0; }), 0},
        {"one_conflict_each", with([](core_options& o) {
             o.trim_conflicts = 1, o.minimise_conflicts = 1, o.guided_conflicts = 1;
         }), -1},
        {"long_trimming_large_cores", with([](core_options& o) {
             o.trim_rounds = 1000, o.minimise_max_size = 1000000, o.trim_conflicts = 1000000000;
         }), 1},
        {"no_decision_in_dropping", with([](core_options& o) { o.minimise_decisions = 0; }), -1},
        {"levels_halving", with([](core_options& o) { o.stratification = 2; }), -1},
        {"one_level", with([](core_options& o) { o.stratification = 1000000000; }), -1},
        {"neither_minimised_nor_hardened", with([](core_options& o) { o.minimise = false, o.hardening = false; }), 0},
    };
    const weight_shape shapes[] = {SHAPES[1], SHAPES[4]};  // few distinct; far apart (the levels)
    for (const option_case& c : CASES) {
        SCOPED_TRACE(c.name);
        int64_t trimmed = 0;
        for (const weight_shape& shape : shapes) {
            SCOPED_TRACE(shape.name);
            std::mt19937_64 rng(4242);
            for (int round = 0; round < 60; ++round) {
                SCOPED_TRACE(round);
                const formula f = random_formula(rng, shape);
                const brute b = solve_by_brute_force(f);
                core_engine e;
                e.set_options(c.options);
                load(e, f);
                expect_answer(e, b, solve_in_steps(e, f, b, rng));
                if (HasFailure()) return;
                trimmed += e.stats().trimmed_literals;
            }
        }
        if (c.trims == 1) {
            EXPECT_GT(trimmed, 0);
        } else if (c.trims == 0) {
            EXPECT_EQ(trimmed, 0);
        }
    }
}

// ---- Clauses between solves ------------------------------------------------

class OllBetweenSolves : public ::testing::TestWithParam<weight_shape> {};

// The formula loaded and solved to its answer, checked on the way; false
// when it is infeasible (nothing to change then).
bool solved_first(core_engine& e, const formula& f, std::mt19937_64& rng) {
    load(e, f);
    const brute b = solve_by_brute_force(f);
    if (!b.feasible) return false;
    expect_answer(e, b, solve_in_steps(e, f, b, rng));
    return true;
}

// Solved, then a hard clause or two, solved again, then a soft clause,
// solved again: each answer is the new formula's, and every bound on the
// way stays at or below it.
TEST_P(OllBetweenSolves, HardThenSoftClausesKeepTheBoundsAndFindTheNewOptimum) {
    std::mt19937_64 rng(777 + GetParam().choices.size() + static_cast<uint64_t>(GetParam().most));
    int second_feasible = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        formula f = random_formula(rng, GetParam());
        core_engine e;
        if (!solved_first(e, f, rng)) continue;
        // Hard clauses, one of them against the best model when it can be.
        const int added = 1 + static_cast<int>(rng() % 2);
        for (int k = 0; k < added; ++k) {
            std::vector<int> c = random_clause(rng, f.vars, 1, 2);
            if (k == 0) {
                const uint32_t x = packed(e.best_model(), f.vars);
                for (int& l : c) l = ((x >> (std::abs(l) - 1)) & 1) ? -std::abs(l) : std::abs(l);
            }
            f.hard.push_back(c);
            e.add_hard(c.data(), static_cast<int>(c.size()));
        }
        const brute b2 = solve_by_brute_force(f);
        expect_consistent(e, f, b2, e.cores().size());
        expect_answer(e, b2, solve_in_steps(e, f, b2, rng));
        if (HasFailure()) return;
        if (!b2.feasible) continue;
        ++second_feasible;
        // A soft clause, heavy now and then.
        std::vector<int> s = random_clause(rng, f.vars, 1, 3);
        const int64_t w = rng() % 3 == 0 ? int64_t{1} << 41 : draw_weight(rng, GetParam());
        f.soft.push_back(s);
        f.weight.push_back(w);
        e.add_soft(s.data(), static_cast<int>(s.size()), w);
        const brute b3 = solve_by_brute_force(f);
        expect_consistent(e, f, b3, e.cores().size());
        expect_answer(e, b3, solve_in_steps(e, f, b3, rng));
        if (HasFailure()) return;
        // Clauses never make the objective start again: the cores stay.
        EXPECT_EQ(e.stats().resets, 0);
    }
    EXPECT_GT(second_feasible, 40);
}

// Solved, then soft weights changed (heavier, lighter, withdrawn, back
// again), solved again after each change: every bound on the way stays at
// or below the new optimum, the answer is the new formula's, and a lighter
// weight keeps of the bound what still holds (the old bound less what was
// taken off) instead of nothing.
TEST_P(OllBetweenSolves, NewWeightsKeepTheBoundsSoundAndFindTheNewOptimum) {
    std::mt19937_64 rng(4242 + GetParam().choices.size() + static_cast<uint64_t>(GetParam().most));
    int lighter = 0, kept_floor = 0;
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        formula f = random_formula(rng, GetParam());
        core_engine e;
        if (!solved_first(e, f, rng)) continue;
        for (int change = 0; change < 4 && !HasFailure(); ++change) {
            SCOPED_TRACE(change);
            const size_t i = rng() % f.soft.size();
            const int64_t before = f.weight[i];
            const int64_t bound_before = e.lower_bound();
            switch (rng() % 4) {
                case 0: f.weight[i] = 0; break;
                case 1: f.weight[i] = before / 2; break;
                case 2: f.weight[i] = before + draw_weight(rng, GetParam()); break;
                default: f.weight[i] = draw_weight(rng, GetParam()); break;
            }
            e.set_weight(static_cast<int>(i), f.weight[i]);
            EXPECT_EQ(e.weight(static_cast<int>(i)), f.weight[i]);
            const brute changed = solve_by_brute_force(f);
            expect_consistent(e, f, changed, e.cores().size());
            if (f.weight[i] < before) {
                ++lighter;
                EXPECT_GE(e.lower_bound(), std::max<int64_t>(0, bound_before - (before - f.weight[i])));
                kept_floor += e.lower_bound() > 0 ? 1 : 0;
            }
            expect_answer(e, changed, solve_in_steps(e, f, changed, rng));
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(lighter, 40);
    EXPECT_GT(kept_floor, 0);
}

INSTANTIATE_TEST_SUITE_P(OllShapes, OllBetweenSolves, ::testing::ValuesIn(SHAPES));

// ---- Cases built by hand ---------------------------------------------------

// A heavy soft clause beside light ones: the first level assumes it alone,
// its model bounds the cost far below its weight, and it is hardened. The
// optimum (x1 true, x2 false, x3 false: only "x2 or x3" broken) must survive.
TEST(OllHardening, AHeavySoftIsHardenedAndTheOptimumSurvives) {
    formula f;
    f.vars = 3;
    f.hard = {{-1, 2, 3}};
    f.soft = {{1}, {-2}, {-3}, {2, 3}, {-1, -2}};
    f.weight = {int64_t{1} << 40, 1, 1, 1, 5};
    const brute b = solve_by_brute_force(f);
    core_engine e;
    load(e, f);
    std::mt19937_64 rng(5);
    expect_answer(e, b, solve_in_steps(e, f, b, rng));
    EXPECT_GT(e.stats().hardened, 0);
    EXPECT_EQ(b.optimum, 1);
}

// A cost known from elsewhere (another search's best, with no model here):
// the cores harden against it and the solve ends optimal once the bound
// reaches it. Told the optimum, the bound ends exactly there; told a cost
// above it, the engine still proves the optimum with its own model; the
// bound never passes the optimum either way.
TEST(OllHardening, AKnownCostHardensAndEndsTheSolveAtTheOptimum) {
    std::mt19937_64 rng(77);
    const weight_shape shape{"spread", {1, 2, 3, 5, 8, 13}, 0};
    int told_optimum = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        const formula f = random_formula(rng, shape);
        const brute b = solve_by_brute_force(f);
        if (!b.feasible) continue;
        const bool exact = round % 2 == 0;
        core_engine e;
        load(e, f);
        e.set_known_cost(exact ? b.optimum : b.optimum + 3);
        core_status s = core_status::budget;
        for (int calls = 0; calls < 2000 && s != core_status::optimal; ++calls) {
            s = e.solve(1 + static_cast<int64_t>(rng() % 30));
            ASSERT_LE(e.lower_bound(), b.optimum);
            ASSERT_NE(s, core_status::infeasible);
        }
        ASSERT_EQ(s, core_status::optimal);
        EXPECT_EQ(e.lower_bound(), b.optimum);
        if (exact) {
            ++told_optimum;
        } else {
            EXPECT_EQ(e.upper_bound(), b.optimum);  // its own model proved it
        }
        // Gone with the formula as it was: after a new hard clause the
        // answer is the new formula's, whatever cost was known before.
        formula g = f;
        g.hard.push_back({1});
        const brute c = solve_by_brute_force(g);
        e.add_hard(g.hard.back().data(), 1);
        const core_status again = e.solve(-1);
        if (c.feasible) {
            EXPECT_EQ(again, core_status::optimal);
            EXPECT_EQ(e.upper_bound(), c.optimum);
            EXPECT_EQ(e.lower_bound(), c.optimum);
        } else {
            EXPECT_EQ(again, core_status::infeasible);
        }
    }
    EXPECT_GT(told_optimum, 20);
}

// At most m of n variables may be true (every m + 1 of them have a false
// one), and each wants to be: n - m unit soft clauses must break, which
// takes cores over totalizer outputs in their turn (the output "at least 2
// broken", then 3, ...). The weights decide which stay true.
struct at_most_case {
    int n;
    int m;
    std::vector<int64_t> weights;  // cycled over the variables
};

void PrintTo(const at_most_case& c, std::ostream* os) {
    *os << "at most " << c.m << " of " << c.n << ", " << c.weights.size() << " weights";
}

class OllAtMost : public ::testing::TestWithParam<at_most_case> {};

TEST_P(OllAtMost, TheOptimumKeepsTheHeaviestAndTheCoresChainOutputs) {
    const at_most_case& c = GetParam();
    formula f;
    f.vars = c.n;
    for (uint32_t subset = 0; subset < (1u << c.n); ++subset) {
        if (std::popcount(subset) != c.m + 1) continue;
        std::vector<int> clause;
        for (int v = 1; v <= c.n; ++v)
            if ((subset >> (v - 1)) & 1) clause.push_back(-v);
        f.hard.push_back(clause);
    }
    for (int i = 1; i <= c.n; ++i) {
        f.soft.push_back({i});
        f.weight.push_back(c.weights[static_cast<size_t>(i - 1) % c.weights.size()]);
    }
    const brute b = solve_by_brute_force(f);
    for (bool minimise : {true, false}) {
        SCOPED_TRACE(minimise);
        core_engine e;
        e.set_minimise(minimise);
        load(e, f);
        std::mt19937_64 rng(static_cast<uint64_t>(c.n));
        expect_answer(e, b, solve_in_steps(e, f, b, rng));
        int deepest = 0;
        for (const auto& core : e.cores())
            for (int t : core.terms) deepest = std::max(deepest, e.term(t).at_least);
        if (c.weights.size() == 1 && c.n - c.m >= 3) {
            EXPECT_GE(deepest, 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OllCases, OllAtMost,
                         ::testing::Values(at_most_case{2, 1, {1}}, at_most_case{4, 1, {1}}, at_most_case{7, 1, {1}},
                                           at_most_case{6, 2, {1}}, at_most_case{8, 3, {1}}, at_most_case{9, 2, {1}},
                                           at_most_case{5, 1, {3, 1, 2}}, at_most_case{7, 2, {4, 1, 2}},
                                           at_most_case{6, 1, {int64_t{1} << 40, 5, 1}}, at_most_case{8, 2, {2, 2, 7}}));

TEST(OllAnswers, EmptySoftClausesAreAFixedCostAndAnEmptyFormulaIsOptimalAtIt) {
    core_engine e;
    e.add_soft(nullptr, 0, 7);
    EXPECT_EQ(e.lower_bound(), 7);
    EXPECT_EQ(e.solve(-1), core_status::optimal);
    EXPECT_EQ(e.lower_bound(), 7);
    EXPECT_EQ(e.upper_bound(), 7);
}

TEST(OllAnswers, ContradictoryHardClausesAreInfeasibleWhateverTheSofts) {
    core_engine e;
    const int a[] = {1}, na[] = {-1}, s[] = {2, 1};
    e.add_soft(s, 2, 3);
    e.add_hard(a, 1);
    e.add_hard(na, 1);
    EXPECT_EQ(e.solve(-1), core_status::infeasible);
    EXPECT_TRUE(e.best_model().empty());
}

// Infeasible, with a unit hard clause the SAT solver meets late: the first
// failed assumptions are a core, and minimising it the SAT solver learns that
// the hard clauses alone have no model, leaving an empty core. That is
// infeasible, not an optimum; whatever the budgets of the calls.
TEST(OllAnswers, ACoreMinimisedToNothingIsInfeasible) {
    formula f;
    f.vars = 9;
    f.hard = {{-8, 1}, {-7, 1}, {8, -2, -1}, {-4, 5}, {-4}, {-3, 5, -8}, {7, 3}, {8, 3, -4}, {8, -4}, {-4, -1},
              {-6, 4}, {-3, 6}, {-9, 5}, {-2, -3, 3}, {8, 7, 5}, {-8, 4, -3}, {5, -4, 3}, {-4, -2}, {6, -7},
              {5, -3, 2}, {6, -1}, {-4, -2, -6}};
    f.soft = {{-2, 8}, {-4, -7, -8}, {1}, {8, 5}, {-5}, {}, {-4, 3}, {-5, 2}, {3, 4}, {4, 1}, {5}, {5, 2}, {-7}, {-5, 5, 8}};
    f.weight = {3, 1, 1, 1, 3, 10, 10, 10, 3, 3, 3, 10, 1, 10};
    const brute b = solve_by_brute_force(f);
    ASSERT_FALSE(b.feasible);
    for (uint64_t seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        core_engine e;
        load(e, f);
        std::mt19937_64 rng(seed);
        EXPECT_EQ(solve_in_steps(e, f, b, rng), core_status::infeasible);
        EXPECT_EQ(e.upper_bound(), INT64_MAX);
    }
}

// Weights near 2^63: the sum of the soft clauses overflows, the bounds
// saturate instead of wrapping.
TEST(OllAnswers, HugeWeightsDoNotWrap) {
    core_engine e;
    const int64_t big = INT64_MAX - 5;
    const int x[] = {1}, nx[] = {-1}, y[] = {2}, ny[] = {-2};
    e.add_soft(x, 1, big);
    e.add_soft(nx, 1, big);
    e.add_soft(y, 1, 3);
    e.add_soft(ny, 1, 2);
    EXPECT_EQ(e.solve(-1), core_status::optimal);
    EXPECT_EQ(e.lower_bound(), big + 2);
    EXPECT_EQ(e.upper_bound(), big + 2);
}

// The largest cost a formula can have is a cost: the one feasible
// assignment costs 2^63 - 1, and it is the model and the proved optimum.
TEST(OllAnswers, TheLargestCostIsProvedWithItsModel) {
    core_engine e;
    const int nx[] = {-1}, ny[] = {-2}, x[] = {1}, y[] = {2};
    e.add_hard(nx, 1);
    e.add_hard(ny, 1);
    e.add_soft(x, 1, int64_t{1} << 62);
    e.add_soft(y, 1, (int64_t{1} << 62) - 1);
    EXPECT_EQ(e.solve(-1), core_status::optimal);
    ASSERT_FALSE(e.best_model().empty());
    EXPECT_EQ(e.best_model()[1], 0);
    EXPECT_EQ(e.best_model()[2], 0);
    EXPECT_EQ(e.upper_bound(), INT64_MAX);
    EXPECT_EQ(e.lower_bound(), INT64_MAX);
}

// The soft clauses' store (one literal each until the first other clause):
// costs, bounds, cores and answers hold as with clauses of any length. Each
// case shapes the soft clauses of random formulas.
struct soft_store_case {
    const char* name;
    enum { units, units_then_longer, units_then_empty, as_drawn } shape;
};

void PrintTo(const soft_store_case& c, std::ostream* os) { *os << c.name; }

class OllSoftStore : public ::testing::TestWithParam<soft_store_case> {};

TEST_P(OllSoftStore, CostsBoundsAndAnswersHold) {
    const soft_store_case& c = GetParam();
    std::mt19937_64 rng(424242 + static_cast<uint64_t>(c.shape));
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        formula f = random_formula(rng, SHAPES[1]);
        for (auto& soft : f.soft) {
            if (c.shape == soft_store_case::as_drawn) break;
            if (soft.empty()) soft.push_back(1 + static_cast<int>(rng() % static_cast<uint64_t>(f.vars)));
            soft.resize(1);
        }
        // The last soft clause breaks the run of units, after it.
        // (its second literal is of the next variable round, so never 0)
        if (c.shape == soft_store_case::units_then_longer)
            f.soft.back().push_back(std::abs(f.soft.back()[0]) % f.vars + 1);
        if (c.shape == soft_store_case::units_then_empty) f.soft.back().clear();
        const brute b = solve_by_brute_force(f);
        core_engine e;
        if (round % 2 == 1) e.reserve(f.vars, f.soft.size(), f.soft.size());
        load(e, f);
        for (int k = 0; k < 20; ++k) {
            std::vector<int> values(static_cast<size_t>(f.vars) + 1, 0);
            uint32_t x = 0;
            for (int v = 1; v <= f.vars; ++v)
                if (rng() % 2) values[static_cast<size_t>(v)] = 1, x |= 1u << (v - 1);
            ASSERT_EQ(e.cost_of(values), cost(f, x));
        }
        core_status s = core_status::budget;
        for (int calls = 0; calls < 20000 && s == core_status::budget; ++calls) {
            const size_t from = e.cores().size();
            s = e.solve(1 + static_cast<int64_t>(rng() % 4));
            expect_consistent(e, f, b, from);
            if (HasFailure()) return;
        }
        expect_answer(e, b, s);
        if (HasFailure()) return;
        EXPECT_EQ(e.solve(0), s);
    }
}

const soft_store_case SOFT_STORE_CASES[] = {
    {"units", soft_store_case::units},
    {"units_then_longer", soft_store_case::units_then_longer},
    {"units_then_empty", soft_store_case::units_then_empty},
    {"as_drawn", soft_store_case::as_drawn},
};

INSTANTIATE_TEST_SUITE_P(OllSoftStores, OllSoftStore, ::testing::ValuesIn(SOFT_STORE_CASES));

// A stop test that answers yes ends the call with interrupted; the next
// calls go on to the optimum.
TEST(OllStop, AnInterruptedSolveGoesOnLater) {
    std::mt19937_64 rng(99);
    int interrupted = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const formula f = random_formula(rng, SHAPES[2]);
        const brute b = solve_by_brute_force(f);
        core_engine e;
        load(e, f);
        int polls = 0;
        int stop_at = static_cast<int>(rng() % 20);
        e.set_stop([&] { return ++polls > stop_at; });
        core_status s = core_status::budget;
        for (int calls = 0; calls < 1000; ++calls) {
            const size_t from = e.cores().size();
            s = e.solve(-1);
            expect_consistent(e, f, b, from);
            if (s != core_status::interrupted) break;
            ++interrupted;
            polls = 0;
            stop_at += 5;
        }
        expect_answer(e, b, s);
        if (HasFailure()) return;
    }
    EXPECT_GT(interrupted, 0);
}

}  // namespace
