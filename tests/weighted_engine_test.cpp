// The engine on weighted formulas (hard and soft clauses): the cost the flip
// keeps (falsified hard clauses, falsified soft weight), the dynamic weights
// and every score checked against a recomputation after every action, the
// bounds of the weight update, and whole tries whose reported bests are
// checked by an independent recount.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formula/check.h"
#include "formula/dimacs.h"
#include "formula/formula.h"
#include "formula/wcnf.h"
#include "formula/store.h"
#include "search/search_state.h"
#include "util/memory.h"

using namespace minfalse;

namespace {

// The formula the tests read into, and the search over it.
formula F;
search_state S(F);

// Reads the clauses of text as CNF, then gives clause c the weight
// weights[c] (HARD_CLAUSE for a hard one): the store a weighted reader
// leaves, without depending on one.
void load_weighted(const std::string& text, const std::vector<int64_t>& weights) {
    std::string detail;
    ASSERT_EQ(parse_dimacs(F, text.data(), text.size(), &detail), PARSE_OK) << detail;
    ASSERT_EQ(static_cast<size_t>(F.num_clauses), weights.size());
    F.formula_weighted = true;
    allocate_soft_weights(F, weights.size() + 1);
    for (size_t c = 0; c < weights.size(); ++c) {
        set_soft_weight(F, c, weights[c]);
        if (weights[c] == HARD_CLAUSE)
            ++F.num_hard_clauses;
        else
            F.total_soft_weight += weights[c];
    }
    set_weight_limits(F);
}

// The weighted choice and flip, by the instantiation the formula's given
// weights take (32 or 64 bits), as the search loop picks it.
int pick() { return F.soft_weight32 != nullptr ? S.pick_var_as<WEIGHTS_32>() : S.pick_var_as<WEIGHTS_64>(); }
void flip(int v) {
    if (F.soft_weight32 != nullptr)
        S.flip_as<WEIGHTS_32>(v);
    else
        S.flip_as<WEIGHTS_64>(v);
}

void start(unsigned seed) {
    S.begin_search_run(seed);
    S.init();
}

void release() {
    S.release();
    F.clear();
}

// Everything the weighted bookkeeping promises, recomputed from the clauses.
void check_state(const char* after) {
    SCOPED_TRACE(after);
    int hard = 0;
    int64_t soft = 0;
    std::vector<int64_t> scores(static_cast<size_t>(F.num_vars) + 1, 0);
    for (int c = 0; c < F.num_clauses; ++c) {
        int w = S.clause_weight(c);
        ASSERT_GE(w, 1);
        ASSERT_LE(w, std::max(F.clause_weight_limit[c], 1)) << "clause " << c;
        int true_count = 0, true_var = 0;
        for (int j = 0; j < F.clause_lit_count[c]; ++j) {
            int v = F.clause_lit[c][j].var_index;
            if (S.cur_soln[v] == static_cast<int>(F.clause_lit[c][j].is_positive)) ++true_count, true_var = v;
        }
        ASSERT_EQ(S.sat_count(c), true_count) << "clause " << c;
        if (true_count == 0) {
            if (F.clause_soft_weight[c] == HARD_CLAUSE)
                ++hard;
            else
                soft += F.clause_soft_weight[c];
            for (int j = 0; j < F.clause_lit_count[c]; ++j) scores[F.clause_lit[c][j].var_index] += w;
        } else if (true_count == 1) {
            scores[static_cast<size_t>(true_var)] -= w;
        }
    }
    ASSERT_EQ(S.hard_unsat_count, hard);
    ASSERT_EQ(S.soft_unsat_cost, soft);
    for (int v = 1; v <= F.num_vars; ++v) ASSERT_EQ(S.dscore(v), scores[static_cast<size_t>(v)]) << "variable " << v;
}

// A random formula of n variables and m clauses of 1 to 4 literals, each
// clause hard with probability hard_share, else soft with a weight from 1 to
// max_weight.
std::string random_formula(std::mt19937& rng, int n, int m, double hard_share, int64_t max_weight,
                           std::vector<int64_t>& weights) {
    std::string text = "p cnf " + std::to_string(n) + " " + std::to_string(m) + "\n";
    weights.clear();
    std::uniform_int_distribution<int> length(1, 4), var(1, n);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int64_t> weight(1, max_weight);
    for (int c = 0; c < m; ++c) {
        int k = length(rng);
        std::vector<int> vars;
        while (static_cast<int>(vars.size()) < k) {
            int v = var(rng);
            bool seen = false;
            for (int u : vars) seen = seen || u == v;
            if (!seen) vars.push_back(v);
        }
        for (int v : vars) text += std::to_string(unit(rng) < 0.5 ? v : -v) + " ";
        text += "0\n";
        weights.push_back(unit(rng) < hard_share ? HARD_CLAUSE : weight(rng));
    }
    return text;
}

// The size of a random formula and the share and weights of its clauses.
struct shape {
    int vars, clauses;
    double hard_share;
    int64_t max_weight;
};

// Long runs of the weighted choice and flip, from several formulas and
// seeds: the cost, the weights and the scores stay exact after every step,
// weight updates included.
TEST(WeightedEngine, BookkeepingStaysExactThroughLongRuns) {
    // The last shape's weights need 64 bits.
    const shape SHAPES[] = {{20, 90, 0.5, 5},  {40, 200, 0.3, 1000000},         {30, 160, 0.0, 3},
                            {25, 120, 1.0, 1}, {40, 200, 0.3, int64_t{1} << 40}};
    std::mt19937 rng(7);
    for (const shape& s : SHAPES) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::vector<int64_t> weights;
            std::string text = random_formula(rng, s.vars, s.clauses, s.hard_share, s.max_weight, weights);
            load_weighted(text, weights);
            ASSERT_EQ(F.soft_weight64 != nullptr, s.max_weight > INT32_MAX);
            start(seed);
            check_state("init");
            for (int k = 0; k < 3000 && !S.search_is_final(); ++k) {
                int v = pick();
                ASSERT_GE(v, 1);
                ASSERT_LE(v, F.num_vars);
                flip(v);
                S.time_stamp[v] = static_cast<uint64_t>(k);
                if (k % 37 == 0 || k < 50) check_state("flip");
                if (::testing::Test::HasFatalFailure()) break;
            }
            check_state("end");
            release();
        }
    }
}

// A try started from a given assignment builds what a try whose random
// draws gave that assignment builds (counts, scores, cost, the order of every
// stack), and draws nothing: the random sequence goes on untouched.
TEST(WeightedEngine, InitFromAGivenAssignmentIsInitWithoutTheDraws) {
    std::mt19937 rng(11);
    for (int round = 0; round < 4; ++round) {
        std::vector<int64_t> weights;
        load_weighted(random_formula(rng, 30, 140, 0.4, 1000, weights), weights);
        start(static_cast<unsigned>(round + 1));
        std::vector<int> values(S.cur_soln, S.cur_soln + F.num_vars + 1);
        auto snapshot = [] {
            std::vector<int64_t> all;
            for (int v = 1; v <= F.num_vars; ++v) all.push_back(S.dscore(v)), all.push_back(S.unsat_app_count(v));
            all.insert(all.end(), S.unsat_stack, S.unsat_stack + S.unsat_stack_fill_pointer);
            all.push_back(-1);
            all.insert(all.end(), S.unsatvar_stack, S.unsatvar_stack + S.unsatvar_stack_fill_pointer);
            all.push_back(-1);
            all.insert(all.end(), S.goodvar_stack, S.goodvar_stack + S.goodvar_stack_fill_pointer);
            all.push_back(S.hard_unsat_count);
            all.push_back(S.soft_unsat_cost);
            return all;
        };
        std::vector<int64_t> drawn = snapshot();
        // Somewhere else, with other weights, then back to the same values.
        for (int k = 0; k < 500 && !S.search_is_final(); ++k) flip(pick());
        {
            minfalse::rng expected = S.generator;
            S.init_from(values.data());
            EXPECT_EQ(S.generator.next(), expected.next());
        }
        for (int v = 1; v <= F.num_vars; ++v) ASSERT_EQ(S.cur_soln[v], values[static_cast<size_t>(v)]);
        EXPECT_EQ(snapshot(), drawn);
        check_state("init_from");
        release();
    }
}

// A random formula as random_formula's whose hard clauses all hold under
// values (drawn here, entry v for variable v): where they would not, a hard
// clause's first literal is negated.
std::string planted_formula(std::mt19937& rng, int n, int m, double hard_share, int64_t max_weight,
                            std::vector<int64_t>& weights, std::vector<int>& values) {
    std::istringstream lines(random_formula(rng, n, m, hard_share, max_weight, weights));
    values.assign(static_cast<size_t>(n) + 1, 0);
    for (int v = 1; v <= n; ++v) values[static_cast<size_t>(v)] = static_cast<int>(rng() & 1);
    std::string line, text;
    std::getline(lines, line);
    text = line + "\n";
    for (size_t c = 0; std::getline(lines, line); ++c) {
        std::istringstream words(line);
        std::vector<int> lits;
        for (int lit; words >> lit && lit != 0;) lits.push_back(lit);
        bool holds = false;
        for (int lit : lits) holds = holds || values[static_cast<size_t>(std::abs(lit))] == (lit > 0 ? 1 : 0);
        if (weights[c] == HARD_CLAUSE && !holds) lits[0] = -lits[0];
        for (int lit : lits) text += std::to_string(lit) + " ";
        text += "0\n";
    }
    return text;
}

// A try from an assignment that satisfies the hard clauses starts each hard
// clause at the mean of the soft clauses' limits (1 without soft clauses),
// each soft one at 1, with the scores, the cost and the greedy candidates
// of those weights; the bookkeeping then stays exact through a long run.
TEST(WeightedEngine, AFeasibleStartWeighsTheHardClausesUp) {
    const shape SHAPES[] = {{20, 90, 0.5, 5}, {40, 200, 0.3, 1000000}, {25, 120, 1.0, 1}};
    std::mt19937 rng(13);
    for (const shape& s : SHAPES) {
        std::vector<int64_t> weights;
        std::vector<int> values;
        load_weighted(planted_formula(rng, s.vars, s.clauses, s.hard_share, s.max_weight, weights, values), weights);
        int64_t limits = 0, soft_clauses = 0;
        for (int c = 0; c < F.num_clauses; ++c) {
            if (F.clause_soft_weight[c] != HARD_CLAUSE) limits += F.clause_weight_limit[c], ++soft_clauses;
        }
        const int64_t hard_weight = soft_clauses > 0 ? (limits + soft_clauses / 2) / soft_clauses : 1;
        ASSERT_TRUE(soft_clauses == 0 || hard_weight > 100) << hard_weight;
        start(1);
        S.init_from_feasible(values.data());
        ASSERT_EQ(S.hard_unsat_count, 0);
        for (int v = 1; v <= F.num_vars; ++v) ASSERT_EQ(S.cur_soln[v], values[static_cast<size_t>(v)]);
        for (int c = 0; c < F.num_clauses; ++c)
            ASSERT_EQ(S.clause_weight(c), F.clause_soft_weight[c] == HARD_CLAUSE ? hard_weight : 1) << "clause " << c;
        check_state("feasible start");
        std::vector<int> candidates(S.goodvar_stack, S.goodvar_stack + S.goodvar_stack_fill_pointer), positive;
        for (int v = 1; v <= F.num_vars; ++v)
            if (S.dscore(v) > 0) positive.push_back(v);
        EXPECT_EQ(candidates, positive);
        for (int k = 0; k < 3000 && !S.search_is_final(); ++k) {
            int v = pick();
            ASSERT_GE(v, 1);
            flip(v);
            S.time_stamp[v] = static_cast<uint64_t>(k);
            if (k % 37 == 0) check_state("flip");
            if (::testing::Test::HasFatalFailure()) break;
        }
        release();
    }
}

// A hard clause that can never be satisfied with the other hard ones keeps
// gaining weight: the update stops at its cap (so no score can leave 32
// bits) and the scores follow what it did add. A soft clause stops at its
// limit.
TEST(WeightedEngine, WeightUpdateStopsAtTheCapAndTheLimit) {
    load_weighted("p cnf 2 4\n1 0\n-1 0\n2 0\n-2 0\n", {HARD_CLAUSE, HARD_CLAUSE, 4, 1});
    start(1);
    // Every limit times the variables' reach stays within 2^30.
    for (int c = 0; c < F.num_clauses; ++c)
        EXPECT_LE(static_cast<uint64_t>(F.clause_weight_limit[c]) * F.max_var_reach(), uint64_t{1} << 30);
    // The soft clause of weight 4 may rise further than the one of weight 1.
    EXPECT_GT(F.clause_weight_limit[2], F.clause_weight_limit[3]);

    // Bring the falsified hard clause right below its cap, scores included.
    int hard = S.cur_soln[1] == 1 ? 1 : 0;  // the falsified one of the two
    int cap = F.clause_weight_limit[hard];
    int raise = cap - 1 - S.clause_weight(hard);
    S.clause_weight(hard) += raise;
    S.dscore(1) += raise;
    check_state("raised");
    for (int k = 0; k < 3; ++k) S.update_weighted_clause_weights();
    EXPECT_EQ(S.clause_weight(hard), cap);
    check_state("capped");
    // The soft clauses stop at their limits too.
    for (int k = 0; k < 1000; ++k) S.update_weighted_clause_weights();
    int soft = S.cur_soln[2] == 1 ? 3 : 2;
    EXPECT_EQ(S.clause_weight(soft), F.clause_weight_limit[soft]);
    check_state("limits");
    release();
}

// The weight limits belong to the formula they were computed for: a formula
// of the same size read after another, into the same store and searched by
// the same state, stops each soft clause at its own limit. One variable,
// two soft unit clauses: exactly one of them is falsified, whatever the
// assignment, and every update raises it.
TEST(WeightedEngine, WeightLimitsAreTheFormulasOwn) {
    const std::string even = "p wcnf 1 2 1000\n1 1 0\n1 -1 0\n";
    const std::string uneven = "p wcnf 1 2 1000\n1 1 0\n3 -1 0\n";
    formula alone;
    ASSERT_EQ(parse_wcnf(alone, uneven.data(), uneven.size(), nullptr), PARSE_OK);
    // Weights 1 and 3, average 2: limits of 1 + 300 / 2 and 1 + 900 / 2.
    EXPECT_EQ(alone.clause_weight_limit[0], 151);
    EXPECT_EQ(alone.clause_weight_limit[1], 451);
    for (bool is_even : {true, false}) {
        const std::string& text = is_even ? even : uneven;
        ASSERT_EQ(parse_wcnf(F, text.data(), text.size(), nullptr), PARSE_OK);
        start(1);
        for (int k = 0; k < 1000; ++k) S.update_weighted_clause_weights();
        int falsified = S.cur_soln[1] == 1 ? 1 : 0;
        EXPECT_EQ(S.clause_weight(falsified), is_even ? 301 : alone.clause_weight_limit[falsified]);
        EXPECT_EQ(S.clause_weight(1 - falsified), 1);
    }
    release();
}

// A search may take its own scale of the soft clauses' limits (the tunable
// walk-soft-limit): its soft clauses then stop at the limits of that scale,
// while the formula's limits, which every other search of the formula
// reads, stay as the reader made them. Weights 1 and 3, average 2: limits
// of 1 + scale / 2 and 1 + 3 * scale / 2, rounded down; exactly one clause
// is falsified, and every update raises it.
TEST(WeightedEngine, ASearchsOwnSoftLimitScaleLeavesTheFormulasLimits) {
    const std::string uneven = "p wcnf 1 2 1000\n1 1 0\n3 -1 0\n";
    struct scale_case {
        int64_t scale;
        int limits[2];
    };
    const scale_case CASES[] = {{SOFT_LIMIT_SCALE, {151, 451}}, {10, {6, 16}}, {1, {1, 2}}};
    for (const scale_case& c : CASES) {
        SCOPED_TRACE(c.scale);
        ASSERT_EQ(parse_wcnf(F, uneven.data(), uneven.size(), nullptr), PARSE_OK);
        S.weighting.soft_limit_scale = c.scale;
        start(1);
        // The readers' scale is read where the formula keeps it.
        EXPECT_EQ(S.clause_weight_limit == F.clause_weight_limit, c.scale == SOFT_LIMIT_SCALE);
        for (int k = 0; k < 1000; ++k) S.update_weighted_clause_weights();
        const int falsified = S.cur_soln[1] == 1 ? 1 : 0;
        EXPECT_EQ(S.clause_weight(falsified), c.limits[falsified]);
        EXPECT_EQ(S.clause_weight(1 - falsified), 1);
        EXPECT_EQ(F.clause_weight_limit[0], 151);
        EXPECT_EQ(F.clause_weight_limit[1], 451);
        S.weighting = walk_weighting{};
        release();
    }
}

// A weighted try that has made no new best for the restart flips (or twenty
// per variable, if more) ends at the next checkpoint (the tunable
// walk-restart-flips). Two soft unit clauses that contradict each other:
// every assignment costs 1, the first record is the only one, and nothing
// ever ends the try but the checkpoint or the restart.
TEST(WeightedEngine, ATryWithoutANewBestEndsAfterItsRestartFlips) {
    class counter final : public search_events {
    public:
        void new_best(int64_t, bool) override {}
        bool checkpoint(uint64_t) override { return ++checkpoints < 50; }
        int checkpoints = 0;
    };
    struct restart_case {
        uint64_t restart_flips;
        int checkpoints;  // the try ends after this many
    };
    // 500000 flips are within the default; 10000 are past 1 and 40.
    const restart_case CASES[] = {{walk_weighting{}.restart_flips, 50}, {1, 1}, {9999, 1}, {10000, 2}};
    for (const restart_case& c : CASES) {
        SCOPED_TRACE(c.restart_flips);
        load_weighted("p cnf 2 2\n1 0\n-1 0\n", {1, 1});
        S.weighting.restart_flips = c.restart_flips;
        start(1);
        counter events;
        volatile sig_atomic_t never = 0;
        S.local_search(events, never);
        EXPECT_EQ(events.checkpoints, c.checkpoints);
        S.weighting = walk_weighting{};
        release();
    }
}

// The search reports only feasible bests, each cheaper than the last, and
// the last one is what the recount of best_assignment() gives.
class recorder final : public search_events {
public:
    void new_best(int64_t cost, bool final) override {
        costs.push_back(cost);
        last_final = final;
        int64_t hard = -1;
        recounts.push_back(weighted_cost(F, S.best_assignment(), &hard));
        hards.push_back(hard);
    }
    bool checkpoint(uint64_t) override { return ++checkpoints < 20; }

    std::vector<int64_t> costs, recounts, hards;
    bool last_final = false;
    int checkpoints = 0;
};

TEST(WeightedEngine, TriesReportFeasibleStrictlyBetterBests) {
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        std::vector<int64_t> weights;
        std::string text = random_formula(rng, 60, 300, 0.4, round % 2 ? 1000 : 1, weights);
        load_weighted(text, weights);
        start(static_cast<unsigned>(round + 1));
        recorder events;
        volatile sig_atomic_t never = 0;
        S.local_search(events, never);
        for (size_t i = 0; i < events.costs.size(); ++i) {
            EXPECT_EQ(events.hards[i], 0) << "an infeasible best was reported";
            EXPECT_EQ(events.recounts[i], events.costs[i]);
            if (i > 0) {
                EXPECT_LT(events.costs[i], events.costs[i - 1]);
            }
        }
        if (events.last_final) {
            EXPECT_EQ(events.costs.back(), 0);
        }
        release();
    }
}

// Empty soft clauses are a fixed cost every assignment pays: the reported
// cost includes it, and a search that satisfies every stored clause is final
// at that cost.
TEST(WeightedEngine, FixedCostIsPartOfEveryReportedCost) {
    load_weighted("p cnf 3 3\n1 2 0\n-1 3 0\n-3 0\n", {HARD_CLAUSE, 5, 2});
    F.fixed_soft_cost = 7;
    start(1);
    recorder events;
    volatile sig_atomic_t never = 0;
    S.local_search(events, never);
    ASSERT_FALSE(events.costs.empty());
    EXPECT_TRUE(events.last_final);
    EXPECT_EQ(events.costs.back(), 7);
    EXPECT_EQ(events.recounts.back(), 7);
    release();
}

// The large-formula variants of the flip (neighbours met by walking the
// flipped variable's clauses, records asked for ahead of time) must make a
// weighted search take the very same flips as the variants of small
// formulas, with the bookkeeping exact all along.
TEST(WeightedEngine, LargeFormulaVariantsTakeTheSameFlips) {
    std::mt19937 rng(23);
    std::vector<int64_t> weights;
    std::string text = random_formula(rng, 80, 420, 0.5, 50, weights);
    std::vector<std::vector<int>> runs;
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large variants" : "small variants");
        load_weighted(text, weights);
        S.large_formula_clauses = large ? 0 : LARGE_FORMULA_CLAUSES;
        start(5);
        ASSERT_EQ(S.large_formula, large);
        std::vector<int> picked;
        for (uint64_t k = 1; k <= 3000 && !S.search_is_final(); ++k) {
            int v = pick();
            flip(v);
            S.time_stamp[v] = k;
            picked.push_back(v);
            if (k % 250 == 0) {
                check_state("a block of flips");
                if (HasFatalFailure()) break;
            }
        }
        S.large_formula_clauses = LARGE_FORMULA_CLAUSES;
        release();
        runs.push_back(std::move(picked));
    }
    ASSERT_GT(runs[0].size(), 1000u);
    EXPECT_EQ(runs[0], runs[1]);
}

// While hard clauses are falsified, the random walk repairs one of them: a
// walk step (no candidate of the greedy choice, none above the average
// weight for the aspiration rule) picks a variable of a falsified hard
// clause, whatever soft clauses are falsified beside it.
TEST(WeightedEngine, TheWalkRepairsAFalsifiedHardClauseFirst) {
    std::mt19937 rng(31);
    int hard_walks = 0;
    for (int round = 0; round < 4; ++round) {
        std::vector<int64_t> weights;
        // Few hard clauses among many soft ones: a drawn falsified clause
        // is soft far more often than hard.
        std::string text = random_formula(rng, 50, 400, 0.15, 1000, weights);
        load_weighted(text, weights);
        start(static_cast<unsigned>(round + 1));
        for (uint64_t k = 1; k <= 4000 && !S.search_is_final(); ++k) {
            bool walk = S.goodvar_stack_fill_pointer == 0;
            for (int i = 0; walk && i < S.unsatvar_stack_fill_pointer; ++i) {
                int u = S.unsatvar_stack[i];
                walk = !(S.dscore(u) > S.ave_weight);
            }
            bool hard_falsified = S.hard_unsat_count > 0;
            int v = pick();
            if (walk && hard_falsified) {
                ++hard_walks;
                bool in_falsified_hard = false;
                for (int c = 0; c < F.num_clauses && !in_falsified_hard; ++c) {
                    if (F.clause_soft_weight[c] != HARD_CLAUSE || S.sat_count(c) != 0) continue;
                    for (int j = 0; j < F.clause_lit_count[c]; ++j)
                        in_falsified_hard = in_falsified_hard || static_cast<int>(F.clause_lit[c][j].var_index) == v;
                }
                ASSERT_TRUE(in_falsified_hard) << "round " << round << ", step " << k << ": variable " << v;
            }
            flip(v);
            S.time_stamp[v] = k;
        }
        release();
    }
    EXPECT_GT(hard_walks, 20);
}

}  // namespace
