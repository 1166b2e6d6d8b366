// The search engine: every incremental count, score and stack checked against
// a recomputation from scratch through long random runs, and the worked
// examples that pin down the orders and tie-breaks of each rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "formula/dimacs.h"
#include "formula/formula.h"
#include "search/aspiration.h"
#include "search/goodvar.h"
#include "search/rng.h"
#include "search/search_state.h"

using namespace minfalse;

namespace {

// The formula the tests read into, and the search over it.
formula F;
search_state S(F);

void parse(const std::string& text) {
    std::string detail;
    ASSERT_EQ(parse_dimacs(F, text.data(), text.size(), &detail), PARSE_OK) << detail;
}

void start_try(unsigned seed) {
    S.generator.seed(seed);
    S.reset_search_process_state();
    S.init();
}

// Reads text and starts a try on it, as the driver would.
void load(const std::string& text, unsigned seed = 1) {
    parse(text);
    start_try(seed);
}

// Reads text and starts a try whose random draw gives exactly these values
// of variables 1..n (a seed is searched for), so that the whole state, the
// order of every stack included, is the one init builds for them.
void load_assigned(const std::string& text, const std::vector<int>& values) {
    parse(text);
    ASSERT_EQ(static_cast<size_t>(F.num_vars), values.size());
    for (unsigned seed = 1;; ++seed) {
        S.generator.seed(seed);
        bool match = true;
        for (size_t i = 0; i < values.size() && match; ++i) match = (S.generator.next() & 1) == values[i];
        if (match) return start_try(seed);
    }
}

// Moves the try to the given assignment by flips, then puts stamps, flags
// and goodvar_stack back to what init leaves for it (stack orders aside):
// for instances too large to find a seed for.
void set_assignment(const std::vector<int>& values) {
    for (int v = 1; v <= F.num_vars; ++v)
        if (S.cur_soln[v] != values[static_cast<size_t>(v - 1)]) S.flip(v);
    S.goodvar_stack_fill_pointer = 0;
    for (int v = 1; v <= F.num_vars; ++v) {
        S.time_stamp[v] = 0;
        S.conf_change(v) = 1;
        S.already_in_goodvar_stack(v) = S.dscore(v) > 0 ? 1 : 0;
        if (S.dscore(v) > 0) S.goodvar_stack[S.goodvar_stack_fill_pointer++] = v;
    }
}

void release() {
    S.release();
    F.clear();
}

// While alive, init takes every formula as large (or none): the flip's and
// the smoothing's large-formula variants then run on formulas small enough
// to recompute after every step.
struct large_formula_override {
    explicit large_formula_override(bool large) { S.large_formula_clauses = large ? 0 : LARGE_FORMULA_CLAUSES; }
    ~large_formula_override() { S.large_formula_clauses = LARGE_FORMULA_CLAUSES; }
};

bool lit_true(const lit_occurrence& lit) { return S.cur_soln[lit.var_index] == lit.is_positive; }

std::vector<int> sat_counts() {
    std::vector<int> counts;
    for (int c = 0; c < F.num_clauses; ++c) counts.push_back(S.sat_count(c));
    return counts;
}

int scores(int v) { return S.dscore(v); }
int unsat_apps(int v) { return S.unsat_app_count(v); }

// One field of every variable's record (field(v) reads it), entry 0
// included.
template <typename FIELD>
std::vector<int> per_variable(FIELD field) {
    std::vector<int> values;
    for (int v = 0; v <= F.num_vars; ++v) values.push_back(field(v));
    return values;
}

std::vector<int> clause_weights() {
    std::vector<int> weights;
    for (int c = 0; c < F.num_clauses; ++c) weights.push_back(S.clause_weight(c));
    return weights;
}

// Recomputes from cur_soln and clause_weight everything the engine keeps
// incrementally and returns the first disagreements ("" when none). Right
// after a flip every goodvar_stack member must also have a positive score.
std::string state_fault(bool right_after_flip) {
    std::ostringstream fault;
    int faults = 0;
    auto report = [&](const std::string& what) {
        if (faults++ < 5) fault << what << "\n";
    };
    std::vector<int> app(static_cast<size_t>(F.num_vars) + 1, 0), score(static_cast<size_t>(F.num_vars) + 1, 0);
    std::vector<char> falsified(static_cast<size_t>(std::max(F.num_clauses, 0)), 0);
    int falsified_count = 0;
    for (int c = 0; c < F.num_clauses; ++c) {
        int w = S.clause_weight(c);
        if (w < 1) report("clause " + std::to_string(c) + " has weight " + std::to_string(w));
        int count = 0, only = 0, all_true = 0;
        for (int j = 0; j < F.clause_lit_count[c]; ++j)
            if (lit_true(F.clause_lit[c][j])) {
                ++count;
                only = F.clause_lit[c][j].var_index;
                all_true ^= only;
            }
        if (S.sat_count(c) != count)
            report("sat_count of clause " + std::to_string(c) + " is " + std::to_string(S.sat_count(c)) + ", not " +
                   std::to_string(count));
        if (S.true_var_xor(c) != all_true)
            report("true_var_xor of clause " + std::to_string(c) + " is " + std::to_string(S.true_var_xor(c)) +
                   ", not " + std::to_string(all_true));
        if (count == 1) {
            if (S.sat_var(c) != only)
                report("sat_var of clause " + std::to_string(c) + " is " + std::to_string(S.sat_var(c)) + ", not " +
                       std::to_string(only));
            score[only] -= w;
        }
        if (count == 0) {
            falsified[c] = 1;
            ++falsified_count;
            for (int j = 0; j < F.clause_lit_count[c]; ++j) {
                ++app[F.clause_lit[c][j].var_index];
                score[F.clause_lit[c][j].var_index] += w;
            }
        }
    }

    if (S.unsat_stack_fill_pointer != falsified_count)
        report("unsat_stack holds " + std::to_string(S.unsat_stack_fill_pointer) + " clauses, " +
               std::to_string(falsified_count) + " are falsified");
    std::set<int> seen;
    for (int i = 0; i < S.unsat_stack_fill_pointer; ++i) {
        int c = S.unsat_stack[i];
        if (c < 0 || c >= F.num_clauses || !falsified[c] || !seen.insert(c).second)
            report("unsat_stack[" + std::to_string(i) + "] = " + std::to_string(c) + " is wrong");
        else if (S.index_in_unsat_stack[c] != i)
            report("index_in_unsat_stack of clause " + std::to_string(c) + " is not " + std::to_string(i));
    }

    int with_app = 0;
    for (int v = 1; v <= F.num_vars; ++v) {
        if (S.cur_soln[v] != 0 && S.cur_soln[v] != 1) report("cur_soln of " + std::to_string(v) + " is not 0 or 1");
        if (S.unsat_app_count(v) != app[v])
            report("unsat_app_count of " + std::to_string(v) + " is " + std::to_string(S.unsat_app_count(v)) +
                   ", not " + std::to_string(app[v]));
        if (S.dscore(v) != score[v])
            report("dscore of " + std::to_string(v) + " is " + std::to_string(S.dscore(v)) + ", not " +
                   std::to_string(score[v]));
        with_app += app[v] > 0 ? 1 : 0;
    }
    if (S.unsatvar_stack_fill_pointer != with_app)
        report("unsatvar_stack holds " + std::to_string(S.unsatvar_stack_fill_pointer) + " variables, " +
               std::to_string(with_app) + " are in falsified clauses");
    seen.clear();
    for (int i = 0; i < S.unsatvar_stack_fill_pointer; ++i) {
        int v = S.unsatvar_stack[i];
        if (v < 1 || v > F.num_vars || app[v] == 0 || !seen.insert(v).second)
            report("unsatvar_stack[" + std::to_string(i) + "] = " + std::to_string(v) + " is wrong");
        else if (S.index_in_unsatvar_stack[v] != i)
            report("index_in_unsatvar_stack of " + std::to_string(v) + " is not " + std::to_string(i));
    }

    seen.clear();
    for (int i = 0; i < S.goodvar_stack_fill_pointer; ++i) {
        int v = S.goodvar_stack[i];
        if (v < 1 || v > F.num_vars || !seen.insert(v).second) {
            report("goodvar_stack[" + std::to_string(i) + "] = " + std::to_string(v) + " is wrong");
            continue;
        }
        if (S.already_in_goodvar_stack(v) != 1) report("goodvar_stack member " + std::to_string(v) + " is not flagged");
        if (right_after_flip && S.dscore(v) <= 0)
            report("goodvar_stack member " + std::to_string(v) + " has score " + std::to_string(S.dscore(v)));
    }
    for (int v = 1; v <= F.num_vars; ++v)
        if (S.already_in_goodvar_stack(v) && !seen.count(v))
            report("variable " + std::to_string(v) + " is flagged but not on goodvar_stack");

    // The aspiration candidates: flagged exactly when listed, once each, and
    // every variable that the aspiration rule could pick among them.
    seen.clear();
    for (int i = 0; i < S.aspiration_candidate_count; ++i) {
        int v = S.aspiration_candidates[i];
        if (v < 1 || v > F.num_vars || !seen.insert(v).second)
            report("aspiration_candidates[" + std::to_string(i) + "] = " + std::to_string(v) + " is wrong");
    }
    for (int v = 1; v <= F.num_vars; ++v) {
        if (S.var_states[v].has(ASPIRATION_BIT) != (seen.count(v) > 0))
            report("aspiration flag of " + std::to_string(v) + " disagrees with the list");
        if (app[v] > 0 && score[v] > S.ave_weight && !seen.count(v) && !S.aspiration_rescan_pending())
            report("variable " + std::to_string(v) + " qualifies for aspiration but is no candidate");
    }
    return fault.str();
}

// The two falsified stacks, in their order, as flipping v must leave them:
// v's clauses in the order of its occurrences, each that turns satisfied
// leaving unsat_stack by swap with the last entry, each that turns falsified
// pushed, and the variables of each leaving or joining unsatvar_stack the
// same way, literal by literal, as their counts reach 0 or 1.
struct falsified_stacks {
    std::vector<int> clauses, variables;
    bool operator==(const falsified_stacks&) const = default;
};

falsified_stacks stacks_now() {
    return {std::vector<int>(S.unsat_stack, S.unsat_stack + S.unsat_stack_fill_pointer),
            std::vector<int>(S.unsatvar_stack, S.unsatvar_stack + S.unsatvar_stack_fill_pointer)};
}

falsified_stacks stacks_after_flip(int v) {
    falsified_stacks s = stacks_now();
    std::vector<int> count = per_variable(unsat_apps);
    auto remove = [](std::vector<int>& stack, int x) {
        auto at = std::find(stack.begin(), stack.end(), x);
        *at = stack.back();
        stack.pop_back();
    };
    for (int i = 0; i < F.var_lit_count[v]; ++i) {
        const var_occurrence& occ = F.var_lit[v][i];
        int c = occ.clause_index;
        bool turns_true = S.cur_soln[v] != occ.is_positive;
        if (turns_true && S.sat_count(c) == 0) {
            remove(s.clauses, c);
            for (int j = 0; j < F.clause_lit_count[c]; ++j)
                if (--count[static_cast<size_t>(F.clause_lit[c][j].var_index)] == 0)
                    remove(s.variables, F.clause_lit[c][j].var_index);
        } else if (!turns_true && S.sat_count(c) == 1) {
            s.clauses.push_back(c);
            for (int j = 0; j < F.clause_lit_count[c]; ++j)
                if (++count[static_cast<size_t>(F.clause_lit[c][j].var_index)] == 1)
                    s.variables.push_back(F.clause_lit[c][j].var_index);
        }
    }
    return s;
}

// goodvar_stack as flipping v must leave it, from the stack before the flip
// and the scores after it: a top-down sweep drops every member whose score
// is 0 or below (the last member taking its place), then the neighbours of
// v with a positive score that are not members are pushed in list order.
// Needs the neighbour lists built.
std::vector<int> goodvar_after_flip(std::vector<int> stack, int v) {
    for (int i = static_cast<int>(stack.size()) - 1; i >= 0; --i)
        if (S.dscore(stack[static_cast<size_t>(i)]) <= 0) {
            stack[static_cast<size_t>(i)] = stack.back();
            stack.pop_back();
        }
    for (int i = 0; i < F.var_neighbor_count[v]; ++i) {
        int u = F.var_neighbor[v][i];
        if (S.dscore(u) > 0 && std::find(stack.begin(), stack.end(), u) == stack.end()) stack.push_back(u);
    }
    return stack;
}

std::vector<int> goodvar_now() { return std::vector<int>(S.goodvar_stack, S.goodvar_stack + S.goodvar_stack_fill_pointer); }

// The choice of the greedy and aspiration rules by plain scans of the
// stacks, 0 when the choice falls through to the random walk.
int plain_choice() {
    auto better = [](int v, int best) {
        return S.dscore(v) > S.dscore(best) || (S.dscore(v) == S.dscore(best) && S.time_stamp[v] < S.time_stamp[best]);
    };
    if (S.goodvar_stack_fill_pointer > 0) {
        int best = S.goodvar_stack[0];
        for (int i = 1; i < S.goodvar_stack_fill_pointer; ++i)
            if (better(S.goodvar_stack[i], best)) best = S.goodvar_stack[i];
        return best;
    }
    int best = 0;
    for (int i = 0; i < S.unsatvar_stack_fill_pointer; ++i) {
        int v = S.unsatvar_stack[i];
        if (S.dscore(v) > S.ave_weight && (best == 0 || better(v, best))) best = v;
    }
    return best;
}

// A random formula of mixed clause lengths: empty clauses, units, short and
// long clauses, repeats and complementary pairs in the text (dropped by the
// reader), and every seventh variable occurring nowhere.
std::string random_instance(unsigned seed, int vars, int clauses) {
    std::mt19937 gen(seed);
    std::string text = "p cnf " + std::to_string(vars) + " " + std::to_string(clauses) + "\n";
    auto pick_var_number = [&] {
        for (;;) {
            int v = std::uniform_int_distribution<int>(1, vars)(gen);
            if (v % 7 != 0) return v;
        }
    };
    for (int c = 0; c < clauses; ++c) {
        int kind = std::uniform_int_distribution<int>(0, 99)(gen);
        int length = kind < 4 ? 0 : kind < 20 ? 1 : kind < 80 ? std::uniform_int_distribution<int>(2, 4)(gen)
                                   : kind < 95 ? std::uniform_int_distribution<int>(5, 10)(gen)
                                               : std::uniform_int_distribution<int>(20, 40)(gen);
        for (int j = 0; j < length; ++j) {
            int v = pick_var_number();
            text += std::to_string(gen() % 2 ? v : -v) + " ";
        }
        text += "0\n";
    }
    return text;
}

std::vector<int> members(const int* stack, int fill) {
    std::vector<int> m(stack, stack + fill);
    std::sort(m.begin(), m.end());
    return m;
}

// ---------------------------------------------------------------------------
// Invariants through long runs.

// Seeds, each run with the neighbours met through the lists and through the
// walk of the flipped variable's clauses (which large formulas use), and
// with the small- and large-formula variants of the flip and the smoothing.
class RandomRun : public ::testing::TestWithParam<std::tuple<unsigned, bool, bool>> {};

// The search loop's own steps (pick, flip, stamp) mixed with flips of random
// variables and with direct weight updates and smoothings; a low smoothing
// threshold makes smoothing frequent. The state is recomputed after each.
TEST_P(RandomRun, IncrementalStateMatchesRecomputation) {
    const unsigned seed = std::get<0>(GetParam());
    large_formula_override large(std::get<2>(GetParam()));
    load(random_instance(seed, 60, 260), seed);
    ASSERT_EQ(S.large_formula, std::get<2>(GetParam()));
    F.build_neighbor_relation();  // for the checks too
    S.flip_walks_clauses = std::get<1>(GetParam());
    ASSERT_EQ(state_fault(false), "") << "after init";
    std::mt19937 gen(seed * 7919u + 1u);
    S.threshold = 12;
    S.scale_ave = static_cast<int>(static_cast<float>(S.threshold + 1) * S.q_scale);
    int smoothings = 0, walks = 0, aspirations = 0;  // by the search's own steps
    int swept_flips = 0;  // flips that sweep the stack (LargeRun has those that track)
    for (uint64_t k = 0; k < 6000; ++k) {
        int action = static_cast<int>(gen() % 100);
        std::vector<int> before = clause_weights();
        if (action < 2) {
            S.update_clause_weights();
            ASSERT_EQ(state_fault(false), "") << "after update " << k;
        } else if (action < 3) {
            S.smooth_clause_weights();
            ASSERT_EQ(state_fault(false), "") << "after smoothing " << k;
            continue;
        } else {
            int v;
            if (action < 20 || S.search_is_final()) {
                v = std::uniform_int_distribution<int>(1, F.num_vars)(gen);
            } else {
                int expected = plain_choice();
                if (expected != 0 && S.goodvar_stack_fill_pointer == 0) ++aspirations;
                v = S.pick_var();
                if (expected != 0) {
                    ASSERT_EQ(v, expected) << "pick_var " << k;
                }
                ASSERT_GE(v, 1);
                ASSERT_LE(v, F.num_vars);
                ASSERT_EQ(state_fault(false), "") << "after pick_var " << k;
            }
            falsified_stacks expected = stacks_after_flip(v);
            std::vector<int> good_before = goodvar_now();
            swept_flips += S.goodvar_tracking() ? 0 : 1;
            S.flip(v);
            S.time_stamp[v] = k;
            ASSERT_EQ(state_fault(true), "") << "after flip " << k << " of " << v;
            ASSERT_TRUE(stacks_now() == expected) << "stack order after flip " << k << " of " << v;
            ASSERT_EQ(goodvar_now(), goodvar_after_flip(good_before, v)) << "goodvar_stack after flip " << k << " of " << v;
            ASSERT_EQ(S.conf_change(v), 0);
            for (int i = 0; i < F.var_neighbor_count[v]; ++i) ASSERT_EQ(S.conf_change(F.var_neighbor[v][i]), 1);
        }
        // Weights only fall in a smoothing.
        bool rose = false, fell = false;
        for (int c = 0; c < F.num_clauses; ++c) {
            rose = rose || S.clause_weight(c) > before[static_cast<size_t>(c)];
            fell = fell || S.clause_weight(c) < before[static_cast<size_t>(c)];
        }
        if (action >= 20 && (rose || fell)) ++walks;
        if (action >= 20 && fell) ++smoothings;
    }
    // The run must have gone through what it claims to check.
    EXPECT_GT(walks, 0);
    EXPECT_GT(smoothings, 0);
    EXPECT_GT(aspirations, 0);
    EXPECT_GT(swept_flips, 0);
    release();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRun,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 5u), ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return "seed" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_walk" : "_lists") +
                                    (std::get<2>(info.param) ? "_large" : "_small");
                         });

// A formula large enough for goodvar_stack to hold hundreds of variables at
// the start of the descent, where the choice comes from the heap and the
// cleaning looks only at lowered scores: every choice of the search's own
// steps must be the one of the plain scans, and the state must stay right,
// through the heap's start, its end and the weight updates after it.
class LargeRun : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(LargeRun, ChoicesFromTheHeapAreThoseOfThePlainScans) {
    large_formula_override large(std::get<1>(GetParam()));
    load(random_instance(11, 1500, 6300), 11);
    F.build_neighbor_relation();
    S.flip_walks_clauses = std::get<0>(GetParam());
    int heap_choices = 0, tracked_flips = 0;
    for (uint64_t k = 1; k <= 4000 && !S.search_is_final(); ++k) {
        int expected = plain_choice();
        int v = S.pick_var();
        if (expected != 0) {
            ASSERT_EQ(v, expected) << "step " << k;
            if (S.goodvar_heap_on) ++heap_choices;
        }
        falsified_stacks stacks = stacks_after_flip(v);
        std::vector<int> good_before = goodvar_now();
        tracked_flips += S.goodvar_tracking() ? 1 : 0;
        S.flip(v);
        S.time_stamp[v] = k;
        ASSERT_TRUE(stacks_now() == stacks) << "step " << k;
        ASSERT_EQ(goodvar_now(), goodvar_after_flip(good_before, v)) << "step " << k;
        if (k % 50 == 0) {
            ASSERT_EQ(state_fault(true), "") << "step " << k;
        }
    }
    EXPECT_GT(heap_choices, 100);
    EXPECT_GT(tracked_flips, 100);
    EXPECT_FALSE(S.goodvar_heap_on) << "the run should reach small stacks again";
    release();
}

INSTANTIATE_TEST_SUITE_P(Neighbours, LargeRun, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "walk" : "lists") +
                                    (std::get<1>(info.param) ? "_large" : "_small");
                         });

// A formula large enough for its short occurrence lists to sit in slots:
// the flip takes them from there, and the state must stay that of the
// definition.
TEST(Flip, LargeFormulaTakesOccurrencesFromTheSlots) {
    load(random_instance(7, 20000, 50400), 7);
    ASSERT_NE(F.occ_slots, nullptr);
    for (uint64_t k = 1; k <= 3000 && !S.search_is_final(); ++k) {
        int v = S.pick_var();
        S.flip(v);
        S.time_stamp[v] = k;
        if (k % 100 == 0) {
            ASSERT_EQ(state_fault(true), "") << "step " << k;
        }
    }
    ASSERT_EQ(state_fault(true), "");
    release();
}

TEST(Flip, TwiceRestoresCountsScoresAndStackMembers) {
    load(random_instance(11, 50, 200), 11);
    std::mt19937 gen(5);
    // Give the weights some spread first, so that scores are not just counts.
    for (int k = 0; k < 300; ++k) {
        if (k % 3 == 0) S.update_clause_weights();
        S.flip(std::uniform_int_distribution<int>(1, F.num_vars)(gen));
    }
    for (int v = 1; v <= F.num_vars; ++v) {
        std::vector<int> soln(S.cur_soln, S.cur_soln + F.num_vars + 1), score = per_variable(scores);
        std::vector<int> sat = sat_counts(), app = per_variable(unsat_apps);
        std::vector<int> unsat = members(S.unsat_stack, S.unsat_stack_fill_pointer);
        std::vector<int> unsatvar = members(S.unsatvar_stack, S.unsatvar_stack_fill_pointer);
        S.flip(v);
        ASSERT_EQ(state_fault(true), "");
        S.flip(v);
        ASSERT_EQ(state_fault(true), "");
        EXPECT_EQ(std::vector<int>(S.cur_soln, S.cur_soln + F.num_vars + 1), soln) << v;
        EXPECT_EQ(per_variable(scores), score) << v;
        EXPECT_EQ(sat_counts(), sat) << v;
        EXPECT_EQ(per_variable(unsat_apps), app) << v;
        EXPECT_EQ(members(S.unsat_stack, S.unsat_stack_fill_pointer), unsat) << v;
        EXPECT_EQ(members(S.unsatvar_stack, S.unsatvar_stack_fill_pointer), unsatvar) << v;
    }
    release();
}

// A variable that occurs nowhere: only its value toggles, its score stays 0
// and it has no neighbours to visit.
// Variable 1 in 300 clauses, every one of which turns satisfied or
// falsified when it flips, alternately: more than a flip holds back at a
// time, so the stacks must come out in order across the batches.
TEST(Flip, HundredsOfClausesTurningAtOnceKeepTheStackOrder) {
    std::string text = "p cnf 301 300\n";
    for (int k = 0; k < 150; ++k)
        text += "1 " + std::to_string(2 + 2 * k) + " 0\n-1 " + std::to_string(3 + 2 * k) + " 0\n";
    load(text);
    set_assignment(std::vector<int>(301, 0));
    ASSERT_EQ(S.unsat_stack_fill_pointer, 150);
    for (int round = 0; round < 4; ++round) {
        falsified_stacks expected = stacks_after_flip(1);
        S.flip(1);
        ASSERT_EQ(state_fault(true), "") << round;
        EXPECT_TRUE(stacks_now() == expected) << round;
        EXPECT_EQ(S.unsat_stack_fill_pointer, 150);
    }
    release();
}

TEST(Flip, VariableThatOccursNowhere) {
    load("p cnf 3 2\n1 2 0\n-1 -2 0\n");
    std::vector<int> sat = sat_counts();
    int value = S.cur_soln[3];
    S.flip(3);
    EXPECT_EQ(S.cur_soln[3], 1 - value);
    EXPECT_EQ(S.dscore(3), 0);
    EXPECT_EQ(S.conf_change(3), 0);
    EXPECT_EQ(F.var_neighbor_count[3], 0);
    EXPECT_EQ(sat_counts(), sat);
    EXPECT_EQ(state_fault(true), "");
    release();
}

// A weight update pushes variable 1 (its falsified unit outweighs the two
// clauses it alone satisfies); smoothing then turns its score negative while
// it stays on goodvar_stack. Flipping it makes the score positive again, so
// it stays there, with conf_change 0.
TEST(Flip, MemberWithNegativeScoreAfterSmoothingStays) {
    load_assigned("p cnf 3 3\n1 0\n-1 2 0\n-1 3 0\n", {0, 0, 0});
    ASSERT_EQ(S.dscore(1), -1);
    for (int k = 0; k < 3; ++k) S.update_clause_weights();
    ASSERT_EQ(std::vector<int>(S.goodvar_stack, S.goodvar_stack + S.goodvar_stack_fill_pointer), std::vector<int>{1});
    S.smooth_clause_weights();
    ASSERT_EQ(S.dscore(1), 211 - 2 * 210);
    ASSERT_EQ(S.goodvar_stack_fill_pointer, 1);
    S.flip(1);
    EXPECT_EQ(S.dscore(1), 209);
    // Clauses 1 and 2 are now falsified: neighbours 2 and 3 are pushed after 1.
    EXPECT_EQ(std::vector<int>(S.goodvar_stack, S.goodvar_stack + S.goodvar_stack_fill_pointer), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(S.already_in_goodvar_stack(1), 1);
    EXPECT_EQ(S.conf_change(1), 0);
    EXPECT_EQ(state_fault(true), "");
    release();
}

// ---------------------------------------------------------------------------
// init.

TEST(Init, DrawsOneRandValuePerVariableAndBuildsStacksInPushOrder) {
    load(random_instance(21, 80, 300));
    std::srand(1);
    for (int v = 1; v <= F.num_vars; ++v) ASSERT_EQ(S.cur_soln[v], std::rand() & 1) << "variable " << v;
    EXPECT_EQ(state_fault(true), "");

    std::vector<int> unsat, unsatvar, good;
    std::set<int> in_unsatvar;
    for (int c = 0; c < F.num_clauses; ++c) {
        EXPECT_EQ(S.clause_weight(c), 1);
        int last_true = 0;
        for (int j = 0; j < F.clause_lit_count[c]; ++j)
            if (lit_true(F.clause_lit[c][j])) last_true = F.clause_lit[c][j].var_index;
        if (S.sat_count(c) == 1) {
            EXPECT_EQ(S.sat_var(c), last_true) << "sat_var is the true literal, clause " << c;
        }
        if (S.sat_count(c) != 0) continue;
        unsat.push_back(c);
        for (int j = 0; j < F.clause_lit_count[c]; ++j)
            if (in_unsatvar.insert(F.clause_lit[c][j].var_index).second) unsatvar.push_back(F.clause_lit[c][j].var_index);
    }
    for (int v = 1; v <= F.num_vars; ++v) {
        if (S.dscore(v) > 0) good.push_back(v);
        EXPECT_EQ(S.time_stamp[v], 0u);
        EXPECT_EQ(S.conf_change(v), 1);
    }
    EXPECT_EQ(std::vector<int>(S.unsat_stack, S.unsat_stack + S.unsat_stack_fill_pointer), unsat);
    EXPECT_EQ(std::vector<int>(S.unsatvar_stack, S.unsatvar_stack + S.unsatvar_stack_fill_pointer), unsatvar);
    EXPECT_EQ(std::vector<int>(S.goodvar_stack, S.goodvar_stack + S.goodvar_stack_fill_pointer), good);
    EXPECT_EQ(S.threshold, 300);
    EXPECT_EQ(S.scale_ave, 210);
    release();
}

// A try takes its smoothing from the search's weighting (the tunables
// walk-smooth-threshold and walk-smooth-keep): the default gives exactly
// the constants of old (0.3f, 0.7f, 210), and with nothing kept a smoothing
// puts every clause at threshold + 1.
TEST(Init, TakesTheSmoothingOfItsWeighting) {
    struct smoothing_case {
        int threshold, keep;
        float p, q;
        int level;
    };
    const smoothing_case CASES[] = {
        {300, 300, 0.3f, 0.7f, 210},
        {50, 500, 0.5f, 0.5f, 25},
        {1, 0, 0.0f, 1.0f, 2},
        {3000, 900, 0.9f, 0.1f, 300},
    };
    for (const smoothing_case& c : CASES) {
        SCOPED_TRACE(c.threshold);
        S.weighting.smooth_threshold = c.threshold;
        S.weighting.smooth_keep_thousandths = c.keep;
        load(random_instance(3, 30, 120), 3);
        EXPECT_EQ(S.threshold, c.threshold);
        EXPECT_EQ(S.p_scale, c.p);
        EXPECT_EQ(S.q_scale, c.q);
        EXPECT_EQ(S.scale_ave, c.level);
        for (int k = 0; k < 50; ++k) S.update_clause_weights();
        S.smooth_clause_weights();
        if (c.keep == 0) {
            for (int cl = 0; cl < F.num_clauses; ++cl) ASSERT_EQ(S.clause_weight(cl), c.threshold + 1) << cl;
        }
        EXPECT_EQ(state_fault(false), "");
        S.weighting = walk_weighting{};
        release();
    }
}

// The average weight and its counter carry over from one try to the next.
TEST(Init, KeepsTheAverageWeightAcrossTries) {
    load("p cnf 2 2\n1 0\n2 0\n");
    S.ave_weight = 57;
    S.delta_total_weight = 1;
    S.init();
    EXPECT_EQ(S.ave_weight, 57);
    EXPECT_EQ(S.delta_total_weight, 1);
    release();
}

// ---------------------------------------------------------------------------
// Neighbour lists.

struct neighbor_case {
    const char* name;
    const char* text;
    std::vector<std::vector<int>> lists;  // of variables 1..n
};

// Test names say which case failed; gtest need not dump its bytes.
void PrintTo(const neighbor_case& c, std::ostream* os) { *os << c.name; }

const neighbor_case NEIGHBOR_CASES[] = {
    {"three_pairs", "p cnf 3 3\n1 2 0\n3 1 0\n2 3 0\n", {{2, 3}, {1, 3}, {1, 2}}},
    {"order_of_first_appearance", "p cnf 4 2\n1 4 0\n-3 2 -1 0\n", {{4, 3, 2}, {3, 1}, {2, 1}, {1}}},
    {"shared_clauses_listed_once", "p cnf 2 3\n1 2 0\n-2 -1 0\n1 -2 0\n", {{2}, {1}}},
    {"units_and_unused_variables", "p cnf 3 3\n1 0\n-1 0\n0\n", {{}, {}, {}}},
};

class Neighbors : public ::testing::TestWithParam<neighbor_case> {};

TEST_P(Neighbors, ListsInOrderOfFirstAppearance) {
    load(GetParam().text);
    for (int round = 0; round < 2; ++round) {  // a second build gives them again
        F.build_neighbor_relation();
        for (int v = 1; v <= F.num_vars; ++v) {
            std::vector<int> list(F.var_neighbor[v], F.var_neighbor[v] + F.var_neighbor_count[v]);
            EXPECT_EQ(list, GetParam().lists[static_cast<size_t>(v - 1)]) << "variable " << v;
        }
    }
    release();
}

INSTANTIATE_TEST_SUITE_P(Cases, Neighbors, ::testing::ValuesIn(NEIGHBOR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The lists by their definition: v's clauses in ascending order, their
// variables in clause order, each variable once, v itself left out.
std::vector<int> neighbors_by_definition(int v) {
    std::vector<int> list;
    std::vector<char> seen(static_cast<size_t>(F.num_vars) + 1, 0);
    seen[static_cast<size_t>(v)] = 1;
    for (int c = 0; c < F.num_clauses; ++c) {
        bool has_v = false;
        for (int j = 0; j < F.clause_lit_count[c]; ++j) has_v |= F.clause_lit[c][j].var_index == v;
        if (!has_v) continue;
        for (int j = 0; j < F.clause_lit_count[c]; ++j) {
            int u = F.clause_lit[c][j].var_index;
            if (!seen[static_cast<size_t>(u)]) {
                seen[static_cast<size_t>(u)] = 1;
                list.push_back(u);
            }
        }
    }
    return list;
}

// Short clauses over many variables (hardly a repeated neighbour) and long
// clauses over few (mostly repeats) must both give the lists of the
// definition.
TEST(Neighbors, MatchTheDefinitionOnRandomFormulas) {
    std::mt19937 gen(7);
    std::vector<std::string> texts = {random_instance(11, 60, 150), random_instance(12, 300, 900)};
    std::string dense = "p cnf 12 40\n";
    for (int c = 0; c < 40; ++c) {
        for (int j = 0; j < 30; ++j) dense += std::to_string(static_cast<int>(gen() % 12) + 1) + " ";
        dense += "0\n";
    }
    texts.push_back(dense);
    for (const std::string& text : texts) {
        parse(text);
        // A rebuild (every later try) releases the lists and builds them again.
        for (int build = 0; build < 2; ++build) {
            F.build_neighbor_relation();
            for (int v = 1; v <= F.num_vars; ++v) {
                std::vector<int> list(F.var_neighbor[v], F.var_neighbor[v] + F.var_neighbor_count[v]);
                ASSERT_EQ(list, neighbors_by_definition(v)) << "variable " << v << ", build " << build << " of\n" << text;
            }
        }
        F.clear();
    }
}

// Past a million literals the reader stages its per-variable copies in runs
// of neighbouring variables: copies, lists and the figures derived on the
// way must still be those of their definitions. One formula has a single clause length
// (the sums come from the counts), the other mixed lengths (the sums are
// added clause by clause).
TEST(Neighbors, BigFormulasGoThroughTheStagedCopies) {
    for (bool mixed : {false, true}) {
        std::mt19937 gen(mixed ? 5u : 6u);
        const int vars = 150000, clauses = 400000;
        std::vector<std::vector<int>> clause_lits(clauses);
        std::string text = "p cnf " + std::to_string(vars) + " " + std::to_string(clauses) + "\n";
        for (auto& lits : clause_lits) {
            size_t k = mixed ? 2 + gen() % 4 : 3;
            while (lits.size() < k) {
                int v = 1 + static_cast<int>(gen() % vars);
                if (std::none_of(lits.begin(), lits.end(), [v](int l) { return std::abs(l) == v; }))
                    lits.push_back(gen() % 2 ? v : -v);
            }
            for (int lit : lits) text += std::to_string(lit) + " ";
            text += "0\n";
        }
        parse(text);

        std::vector<std::vector<int>> clauses_of(static_cast<size_t>(vars) + 1);
        for (int c = 0; c < clauses; ++c)
            for (int lit : clause_lits[static_cast<size_t>(c)]) clauses_of[static_cast<size_t>(std::abs(lit))].push_back(c);
        uint64_t largest_reach = 0;
        for (int v = 1; v <= vars; ++v) {
            const std::vector<int>& occurs = clauses_of[static_cast<size_t>(v)];
            ASSERT_EQ(F.var_lit_count[v], static_cast<int>(occurs.size())) << "variable " << v;
            uint64_t reach = 0;
            for (size_t i = 0; i < occurs.size(); ++i) {
                const std::vector<int>& lits = clause_lits[static_cast<size_t>(occurs[i])];
                ASSERT_EQ(F.var_lit[v][i].clause_index, occurs[i]) << "variable " << v;
                ASSERT_EQ(F.var_lit[v][i].is_positive, std::find(lits.begin(), lits.end(), v) != lits.end() ? 1 : 0);
                reach += lits.size();
            }
            largest_reach = std::max(largest_reach, reach);
        }
        EXPECT_EQ(F.max_var_reach(), largest_reach);

        F.build_neighbor_relation();
        std::vector<int> kept_for(static_cast<size_t>(vars) + 1, 0);
        for (int v = 1; v <= vars; ++v) {
            std::vector<int> expected;
            for (int c : clauses_of[static_cast<size_t>(v)])
                for (int lit : clause_lits[static_cast<size_t>(c)]) {
                    int u = std::abs(lit);
                    if (u != v && kept_for[static_cast<size_t>(u)] != v) {
                        kept_for[static_cast<size_t>(u)] = v;
                        expected.push_back(u);
                    }
                }
            std::vector<int> list(F.var_neighbor[v], F.var_neighbor[v] + F.var_neighbor_count[v]);
            ASSERT_EQ(list, expected) << "variable " << v << (mixed ? " (mixed lengths)" : "");
        }
        F.clear();
    }
}

// ---------------------------------------------------------------------------
// Variable choice.

struct candidate {
    int var;
    int score;
    uint64_t stamp;
};

struct greedy_case {
    const char* name;
    std::vector<candidate> stack;  // goodvar_stack from position 0
    int expected;
};

void PrintTo(const greedy_case& c, std::ostream* os) { *os << c.name; }

const greedy_case GREEDY_CASES[] = {
    {"single_entry_whatever_its_score", {{3, -5, 9}}, 3},
    {"higher_score_beats_age", {{2, 7, 0}, {3, 8, 100}}, 3},
    {"equal_score_older_wins", {{2, 5, 0}, {3, 7, 9}, {4, 7, 4}}, 4},
    {"equal_score_and_stamp_earlier_position_wins", {{2, 5, 0}, {3, 7, 4}, {4, 7, 4}}, 3},
    {"position_not_number_breaks_full_ties", {{4, 7, 0}, {3, 7, 0}, {2, 7, 0}}, 4},
    {"later_older_entry_after_a_higher_one", {{1, 9, 50}, {2, 9, 60}, {3, 9, 10}, {4, 8, 0}}, 3},
};

class Greedy : public ::testing::TestWithParam<greedy_case> {};

TEST_P(Greedy, PicksHighestScoreThenOldestThenEarliest) {
    load("p cnf 4 2\n1 2 0\n3 4 0\n");
    S.goodvar_stack_fill_pointer = 0;
    for (const candidate& c : GetParam().stack) {
        S.goodvar_stack[S.goodvar_stack_fill_pointer++] = c.var;
        S.dscore(c.var) = c.score;
        S.time_stamp[c.var] = c.stamp;
    }
    EXPECT_EQ(S.pick_var(), GetParam().expected);
    release();
}

INSTANTIATE_TEST_SUITE_P(Cases, Greedy, ::testing::ValuesIn(GREEDY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct aspiration_case {
    const char* name;
    int ave;
    std::vector<candidate> unsatvars;  // scores and stamps of 3, 1, 2 (their unsatvar_stack order)
    int expected;
    bool walked;  // the choice fell through to the random walk
};

void PrintTo(const aspiration_case& c, std::ostream* os) { *os << c.name; }

const aspiration_case ASPIRATION_CASES[] = {
    {"score_above_average_wins", 1, {{3, 2, 0}, {1, 1, 0}, {2, 1, 0}}, 3, false},
    {"score_equal_to_average_does_not", 1, {{3, 1, 0}, {1, 1, 0}, {2, 1, 0}}, 3, true},
    {"equal_scores_older_wins", 1, {{3, 1, 0}, {1, 3, 5}, {2, 3, 2}}, 2, false},
    {"equal_scores_and_stamps_earlier_position_wins", 1, {{3, 1, 0}, {1, 3, 2}, {2, 3, 2}}, 1, false},
    {"higher_average", 3, {{3, 3, 0}, {1, 4, 7}, {2, 3, 0}}, 1, false},
    {"all_at_higher_average", 3, {{3, 3, 0}, {1, 3, 0}, {2, 3, 0}}, 3, true},
};

class Aspiration : public ::testing::TestWithParam<aspiration_case> {};

// Each case is asked twice: right after init, when the rule scans
// unsatvar_stack whole, and after the scores have risen one by one during the
// search, when it takes the candidate list, here listed in the reverse of
// the stack's order.
TEST_P(Aspiration, OnlyScoresStrictlyAboveTheAverageWeight) {
    const aspiration_case& a = GetParam();
    for (bool risen : {false, true}) {
        SCOPED_TRACE(risen ? "scores risen during the search" : "right after init");
        load_assigned("p cnf 3 1\n3 1 2 0\n", {0, 0, 0});
        ASSERT_EQ(std::vector<int>(S.unsatvar_stack, S.unsatvar_stack + S.unsatvar_stack_fill_pointer),
                  (std::vector<int>{3, 1, 2}));
        S.goodvar_stack_fill_pointer = 0;
        for (int v = 1; v <= F.num_vars; ++v) S.already_in_goodvar_stack(v) = 0;
        S.ave_weight = a.ave;
        if (risen) {
            ASSERT_EQ(S.aspiration_best(), 0);  // the scan after init: scores are all 1
        }
        for (const candidate& c : a.unsatvars) {
            S.dscore(c.var) = c.score;
            S.time_stamp[c.var] = c.stamp;
        }
        if (risen)
            for (int v : {2, 1, 3}) S.aspiration_score_raised(v);
        EXPECT_EQ(S.pick_var(), a.expected);
        EXPECT_EQ(S.clause_weight(0), a.walked ? 2 : 1) << "a weight update happens exactly on the random walk";
        release();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Aspiration, ::testing::ValuesIn(ASPIRATION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct walk_case {
    const char* name;
    std::vector<uint64_t> stamps;  // of variables 1, 2, 3
    std::vector<int> unchanged;    // variables whose conf_change is 0
    int expected;
};

void PrintTo(const walk_case& c, std::ostream* os) { *os << c.name; }

// One falsified clause (3 1 2) whose variables each break another clause, so
// no score is positive and the choice falls through to the random walk.
const walk_case WALK_CASES[] = {
    {"fresh_try_takes_the_first_literal", {0, 0, 0}, {}, 3},
    {"least_recently_flipped", {2, 3, 5}, {}, 1},
    {"equal_stamps_earliest_literal", {5, 5, 5}, {}, 3},
    {"strictly_older_only", {4, 4, 7}, {}, 1},
    {"unchanged_variable_not_pushed", {0, 0, 0}, {1}, 3},
};

class RandomWalk : public ::testing::TestWithParam<walk_case> {};

TEST_P(RandomWalk, TakesTheLeastRecentlyFlippedVariableAfterAWeightUpdate) {
    const walk_case& w = GetParam();
    load_assigned("p cnf 4 4\n3 1 2 0\n-3 4 0\n-1 4 0\n-2 4 0\n", {0, 0, 0, 0});
    ASSERT_EQ(S.goodvar_stack_fill_pointer, 0);
    ASSERT_EQ(S.unsat_stack_fill_pointer, 1);
    for (int v = 1; v <= 3; ++v) S.time_stamp[v] = w.stamps[static_cast<size_t>(v - 1)];
    for (int v : w.unchanged) S.conf_change(v) = 0;
    EXPECT_EQ(S.pick_var(), w.expected);
    // The update came first: the falsified clause gained a unit, its variables
    // gained it in score, and those allowed to were offered to goodvar_stack.
    EXPECT_EQ(S.clause_weight(0), 2);
    EXPECT_EQ(state_fault(false), "");
    std::vector<int> pushed;
    for (int v : {3, 1, 2})
        if (std::find(w.unchanged.begin(), w.unchanged.end(), v) == w.unchanged.end()) pushed.push_back(v);
    EXPECT_EQ(std::vector<int>(S.goodvar_stack, S.goodvar_stack + S.goodvar_stack_fill_pointer), pushed);
    release();
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomWalk, ::testing::ValuesIn(WALK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A seed whose first draw lands on the given position of a stack of n.
unsigned seed_drawing(int position, int n) {
    for (unsigned seed = 1;; ++seed) {
        S.generator.seed(seed);
        if (S.generator.next() % n == position) return seed;
    }
}

// Falsified clauses 0..4 with 0, 3 and 4 empty: a draw of an empty clause
// walks on to the next non-empty one, wrapping from the top of the stack to
// 0 (itself empty, so the walk goes on past it).
TEST(RandomWalk, EmptyClauseDrawnWalksOnCyclically) {
    const int expected[] = {1, 1, 3, 1, 1};  // by drawn position
    for (int position = 0; position < 5; ++position) {
        load_assigned("p cnf 4 5\n0\n1 2 0\n3 4 0\n0\n0\n", {0, 0, 0, 0});
        ASSERT_EQ(std::vector<int>(S.unsat_stack, S.unsat_stack + S.unsat_stack_fill_pointer),
                  (std::vector<int>{0, 1, 2, 3, 4}));
        S.goodvar_stack_fill_pointer = 0;
        for (int v = 1; v <= F.num_vars; ++v) S.already_in_goodvar_stack(v) = 0;
        S.generator.seed(seed_drawing(position, 5));
        EXPECT_EQ(S.pick_var(), expected[position]) << "drawn position " << position;
        release();
    }
}

struct final_case {
    const char* name;
    const char* text;
    std::vector<int> assignment;
    bool final;
};

void PrintTo(const final_case& c, std::ostream* os) { *os << c.name; }

const final_case FINAL_CASES[] = {
    {"only_empty_clauses_falsified", "p cnf 2 4\n0\n1 0\n0\n-2 1 0\n", {1, 0}, true},
    {"a_non_empty_clause_falsified", "p cnf 2 4\n0\n1 0\n0\n-2 1 0\n", {0, 0}, false},
    {"everything_satisfied", "p cnf 2 2\n1 0\n-2 1 0\n", {1, 1}, true},
    {"no_clauses", "p cnf 2 0\n", {0, 1}, true},
};

class Final : public ::testing::TestWithParam<final_case> {};

TEST_P(Final, WhenEveryFalsifiedClauseIsEmpty) {
    load_assigned(GetParam().text, GetParam().assignment);
    EXPECT_EQ(S.search_is_final(), GetParam().final);
#ifdef NDEBUG
    if (GetParam().final) {
        // The search never asks for a variable then; asked anyway (an assert
        // in debug builds), the walk finds none after one lap at most and
        // gives 0, also with no falsified clause to draw from.
        S.goodvar_stack_fill_pointer = 0;
        for (int v = 1; v <= F.num_vars; ++v) S.already_in_goodvar_stack(v) = 0;
        EXPECT_EQ(S.pick_var(), 0);
    }
#endif
    release();
}

INSTANTIATE_TEST_SUITE_P(Cases, Final, ::testing::ValuesIn(FINAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Clause weights.

// 100 clauses: units 1..5 and -6..-100; all false leaves 5 falsified.
std::string hundred_clauses() {
    std::string text = "p cnf 100 100\n";
    for (int v = 1; v <= 100; ++v) text += std::to_string(v <= 5 ? v : -v) + " 0\n";
    return text;
}

TEST(Weights, AverageRisesByOneEveryTwentyUpdatesWithFiveOfHundredFalsified) {
    load(hundred_clauses());
    set_assignment(std::vector<int>(100, 0));
    ASSERT_EQ(S.unsat_stack_fill_pointer, 5);
    for (int k = 1; k <= 120; ++k) {
        S.update_clause_weights();
        ASSERT_EQ(S.ave_weight, 1 + k / 20) << "after update " << k;
        ASSERT_EQ(S.delta_total_weight, 5 * k % 100) << "after update " << k;
        ASSERT_EQ(S.clause_weight(0), 1 + k);
        ASSERT_EQ(S.dscore(1), 1 + k);
        ASSERT_EQ(state_fault(false), "");
    }
    release();
}

// Smoothing starts only once the average is strictly above the threshold.
TEST(Weights, SmoothingStartsAboveTheThreshold) {
    load(hundred_clauses());
    set_assignment(std::vector<int>(100, 0));
    S.ave_weight = 299;
    S.delta_total_weight = 95;
    S.update_clause_weights();
    EXPECT_EQ(S.ave_weight, 300);
    EXPECT_EQ(S.clause_weight(0), 2);
    EXPECT_EQ(S.clause_weight(50), 1);
    S.delta_total_weight = 95;
    S.update_clause_weights();
    // 3 and 1 both become 0.3 w + 210 truncated, 210.
    EXPECT_EQ(S.clause_weight(0), 210);
    EXPECT_EQ(S.clause_weight(50), 210);
    EXPECT_EQ(S.ave_weight, 210);
    EXPECT_EQ(state_fault(false), "");
    release();
}

TEST(Weights, SmoothingTenClausesOfWeightThousand) {
    load_assigned("p cnf 6 10\n1 0\n-1 2 0\n2 3 0\n-3 0\n4 5 6 0\n-4 -5 0\n0\n6 -1 0\n2 0\n-6 0\n", {1, 0, 1, 0, 1, 0});
    for (int c = 0; c < 10; ++c) S.clause_weight(c) = 1000;
    S.smooth_clause_weights();
    for (int c = 0; c < 10; ++c) EXPECT_EQ(S.clause_weight(c), 510) << "clause " << c;
    EXPECT_EQ(S.ave_weight, 510);
    EXPECT_EQ(state_fault(false), "");
    release();
}

// Each weight becomes 0.3 w + 210, product and sum rounded to single
// precision separately and then truncated. The two large weights tell this
// apart from double precision and from a fused multiply-add.
TEST(Weights, SmoothingArithmetic) {
    const std::vector<std::pair<int, int>> examples = {
        {1, 210}, {2, 210}, {100, 240}, {301, 300}, {302, 300}, {1000, 510}, {3494563, 1048579}, {13980315, 4194305},
    };
    std::string text = "p cnf 1 " + std::to_string(examples.size()) + "\n";
    for (size_t i = 0; i < examples.size(); ++i) text += "1 0\n";
    load(text);
    for (size_t i = 0; i < examples.size(); ++i) S.clause_weight(i) = examples[i].first;
    S.smooth_clause_weights();
    int64_t total = 0;
    for (size_t i = 0; i < examples.size(); ++i) {
        EXPECT_EQ(S.clause_weight(i), examples[i].second) << "weight " << examples[i].first;
        total += examples[i].second;
    }
    EXPECT_EQ(S.ave_weight, static_cast<int>(total / static_cast<int64_t>(examples.size())));
    EXPECT_EQ(state_fault(false), "");
    release();
}

}  // namespace
