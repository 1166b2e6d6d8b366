// The SAT layer against brute force: on random small weighted formulas every
// model it gives satisfies the hard clauses at the cost it says, below the
// bound asked for; its "none below" is never wrong; and a descent of bounds
// ends exactly at the optimum, whatever the spread of the weights (the
// coarse resolutions included). Then the stop test, a question stopped at
// every turn, the empty clauses, and a bound too large to build.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/sat_layer.h"
#include "support/small_wcnf.h"

using namespace minfalse;

namespace {

std::vector<int> random_clause(std::mt19937_64& rng, int vars, int max_len) {
    std::vector<int> clause;
    int len = 1 + static_cast<int>(rng() % static_cast<uint64_t>(max_len));
    for (int k = 0; k < len; ++k) {
        int v = 1 + static_cast<int>(rng() % static_cast<uint64_t>(vars));
        clause.push_back(rng() % 2 ? v : -v);
    }
    return clause;
}

struct weight_spread {
    const char* name;
    int64_t most;  // weights are 1 to most
};

void PrintTo(const weight_spread& s, std::ostream* os) { *os << s.name; }

class SatLayerAgainstBruteForce : public ::testing::TestWithParam<weight_spread> {};

// Random formulas with weights 1 to most, each solved by a descent of
// bounds from any feasible assignment down to "none below".
void descend_against_brute_force(int64_t most, const layer_options& options, int rounds) {
    std::mt19937_64 rng(12345);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        small_wcnf f;
        f.vars = 3 + round % 9;
        int hard = static_cast<int>(rng() % static_cast<uint64_t>(2 * f.vars));
        int soft = 1 + static_cast<int>(rng() % static_cast<uint64_t>(3 * f.vars));
        for (int i = 0; i < hard; ++i) f.hard.push_back(random_clause(rng, f.vars, 3));
        for (int i = 0; i < soft; ++i) {
            f.soft.push_back(random_clause(rng, f.vars, 3));
            f.weight.push_back(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(most)));
        }
        sat_layer layer;
        layer.set_options(options);
        for (const auto& c : f.hard) layer.add_hard(c.data(), static_cast<int>(c.size()));
        for (size_t i = 0; i < f.soft.size(); ++i)
            layer.add_soft(f.soft[i].data(), static_cast<int>(f.soft[i].size()), f.weight[i]);
        // Every variable occurs in some clause of the formula given, or not:
        // the model covers the variables the layer saw.
        const int64_t optimum = brute_force_optimum(f);
        std::vector<int> model;
        int64_t found_cost = -1;
        sat_answer answer = layer.solve_below(ANY_COST, nullptr, model, found_cost);
        if (optimum < 0) {
            EXPECT_EQ(answer, sat_answer::none_below);
            continue;
        }
        ASSERT_EQ(answer, sat_answer::found);
        int64_t best = INT64_MAX;
        for (int steps = 0; answer == sat_answer::found; ++steps) {
            ASSERT_LT(steps, 1000);
            model.resize(static_cast<size_t>(f.vars) + 1, 0);
            ASSERT_TRUE(feasible(f, model));
            ASSERT_EQ(found_cost, cost(f, model));
            ASSERT_LT(found_cost, best);
            ASSERT_GE(found_cost, optimum);
            best = found_cost;
            std::vector<int> phases = model;
            answer = layer.solve_below(best, phases.data(), model, found_cost);
        }
        ASSERT_EQ(answer, sat_answer::none_below);
        EXPECT_EQ(best, optimum);
    }
}

TEST_P(SatLayerAgainstBruteForce, EveryAnswerHoldsAndTheDescentEndsAtTheOptimum) {
    descend_against_brute_force(GetParam().most, layer_options{}, 150);
}

// The layer's options at the ends of their tunables' ranges change how a
// bound is encoded and asked, never an answer: the finest and the coarsest
// first resolution, refinements of one bit and of sixteen, a guided part
// of one conflict.
TEST(SatLayerOptions, EveryOptionKeepsTheAnswers) {
    struct option_case {
        const char* name;
        layer_options options;
    };
    const option_case CASES[] = {
        {"finest_start_one_bit_steps", {1, 1, 1000}},
        {"coarsest_start_one_step_to_exact", {65536, 16, 1000}},
        {"guided_for_one_conflict", {256, 2, 1}},
    };
    for (const option_case& c : CASES) {
        SCOPED_TRACE(c.name);
        for (int64_t most : {int64_t{7}, int64_t{100000}, int64_t{1} << 40}) {
            SCOPED_TRACE(most);
            descend_against_brute_force(most, c.options, 50);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Weights, SatLayerAgainstBruteForce,
                         ::testing::Values(weight_spread{"unit", 1}, weight_spread{"small", 7},
                                           weight_spread{"spread", 100000},
                                           weight_spread{"wide", int64_t{1} << 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// Empty soft clauses cost every assignment their weight; an empty hard
// clause leaves no assignment.
TEST(SatLayer, EmptyClauses) {
    {
        sat_layer layer;
        int a[] = {1};
        layer.add_soft(nullptr, 0, 5);
        layer.add_soft(a, 1, 2);
        std::vector<int> model;
        int64_t c = -1;
        ASSERT_EQ(layer.solve_below(ANY_COST, nullptr, model, c), sat_answer::found);
        ASSERT_GE(c, 5);
        EXPECT_EQ(layer.solve_below(6, model.data(), model, c), sat_answer::found);
        EXPECT_EQ(c, 5);
        EXPECT_EQ(layer.solve_below(5, model.data(), model, c), sat_answer::none_below);
    }
    {
        sat_layer layer;
        int a[] = {1};
        layer.add_hard(nullptr, 0);
        layer.add_soft(a, 1, 1);
        std::vector<int> model;
        int64_t c = -1;
        EXPECT_EQ(layer.solve_below(ANY_COST, nullptr, model, c), sat_answer::none_below);
    }
}

// The pigeonhole formula of 10 pigeons and 9 holes takes a CDCL solver far
// longer than this test: only the stop test can end the call.
TEST(SatLayer, TheStopTestInterruptsASolve) {
    sat_layer layer;
    const int pigeons = 10, holes = 9;
    auto var = [&](int p, int h) { return p * holes + h + 1; };
    for (int p = 0; p < pigeons; ++p) {
        std::vector<int> some;
        for (int h = 0; h < holes; ++h) some.push_back(var(p, h));
        layer.add_hard(some.data(), holes);
    }
    for (int h = 0; h < holes; ++h)
        for (int p = 0; p < pigeons; ++p)
            for (int q = p + 1; q < pigeons; ++q) {
                int pair[] = {-var(p, h), -var(q, h)};
                layer.add_hard(pair, 2);
            }
    int polls = 0;
    layer.set_stop([&polls] { return ++polls > 3; });
    std::vector<int> model;
    int64_t c = -1;
    EXPECT_EQ(layer.solve_below(ANY_COST, nullptr, model, c), sat_answer::interrupted);
    EXPECT_GT(polls, 3);
}


// A question stopped at every turn still gets its answer: turns too short
// for the guided start (the soft clauses' phases, all false, which suit no
// assignment of the hard part) go on from where the last one stopped
// instead of starting over.
TEST(SatLayer, AQuestionStoppedAtEveryTurnGoesOnFromWhereItWas) {
    sat_layer layer;
    const int vars = 20000;
    std::mt19937_64 rng(7);
    for (int c = 0; c < 3 * vars; ++c) {
        int clause[3];
        for (int& lit : clause) {
            int v = 1 + static_cast<int>(rng() % vars);
            lit = rng() % 2 ? v : -v;
        }
        layer.add_hard(clause, 3);
    }
    for (int v = 1; v <= vars; ++v) {
        int unit = -v;
        layer.add_soft(&unit, 1, 1);
    }
    int polls = 0;
    layer.set_stop([&polls] { return ++polls % 2000 == 0; });
    std::vector<int> model;
    int64_t c = -1;
    int turns = 1;
    // Started over at every turn it takes dozens of turns (69 here).
    while (layer.solve_below(ANY_COST, nullptr, model, c) == sat_answer::interrupted && turns < 10) ++turns;
    EXPECT_LT(turns, 10);
    EXPECT_EQ(c, layer.cost_of(model.data()));
}

// Where the exact bound would take more clauses than the formula (here a
// binary sum of 5000 weights of up to 11 bits, some 700000 clauses, beside
// 7500 clauses), the layer answers undecided instead of building it: the
// descent ends there, never with a claim of optimality.
TEST(SatLayer, AnExactBoundLargerThanTheFormulaIsLeftUndecided) {
    sat_layer layer;
    const int vars = 5000;
    std::mt19937_64 rng(3);
    for (int v = 1; v < vars; v += 2) {
        int pair[] = {-v, -(v + 1)};
        layer.add_hard(pair, 2);
    }
    for (int v = 1; v <= vars; ++v) layer.add_soft(&v, 1, 1 + static_cast<int64_t>(rng() % 1024));
    // Searched, the sum would take minutes: a limit keeps a failure short.
    int polls = 0;
    layer.set_stop([&polls] { return ++polls > 100000; });
    std::vector<int> model;
    int64_t c = -1;
    ASSERT_EQ(layer.solve_below(ANY_COST, nullptr, model, c), sat_answer::found);
    sat_answer answer = sat_answer::found;
    for (int round = 0; round < 20 && answer == sat_answer::found; ++round) {
        std::vector<int> phases = model;
        const int64_t bound = c;
        answer = layer.solve_below(bound, phases.data(), model, c);
        if (answer == sat_answer::found) {
            ASSERT_LT(c, bound);
            ASSERT_EQ(c, layer.cost_of(model.data()));
        }
    }
    EXPECT_EQ(answer, sat_answer::undecided);
}

}  // namespace
