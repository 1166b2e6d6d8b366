// Random sequences of IPAMIR calls on one handle, every answer checked
// against brute force: hard clauses, soft literals declared, made heavier,
// lighter or withdrawn, assumptions for one solve, solves, solves that
// another thread terminates, and misuse. The handle's engine is kept across
// the solves, so a bound kept where it no longer holds, or a model of old
// assumptions taken for a new one, shows as a wrong optimum or a wrong
// status; a misuse must be answered with 40 and a message, never a crash.
// A fixed table of seeds runs here; a long run by hand:
// MINFALSE_SEQUENCES=N (sequences per seed) on this test's binary, e.g.
//   MINFALSE_SEQUENCES=2000 build/tests/minfalse_tests --gtest_filter='Seeds/CallSequences.*'

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core_engine.h"
#include "minfalse/ipamir.h"
#include "support/small_wcnf.h"

namespace {

constexpr int VARS = 7;

struct sequence_state {
    std::vector<std::vector<int>> hard;
    std::vector<std::pair<int, int64_t>> soft;  // literal, weight (0: withdrawn)
};

// The formula of the next solve as brute force sees it: the assumptions as
// unit hard clauses, a soft literal l of weight w as the soft clause -l.
small_wcnf formula_of(const sequence_state& s, const std::vector<int>& assumed) {
    small_wcnf f;
    f.vars = VARS;
    f.hard = s.hard;
    for (int lit : assumed) f.hard.push_back({lit});
    for (const auto& [lit, weight] : s.soft) {
        if (weight == 0) continue;
        f.soft.push_back({-lit});
        f.weight.push_back(weight);
    }
    return f;
}

int random_lit(std::mt19937_64& rng) {
    const int v = static_cast<int>(rng() % VARS) + 1;
    return rng() % 2 ? v : -v;
}

// One call of a sequence, drawn at random; the state follows it.
struct step {
    enum kind_t { hard, soft, assume, solve, stopped_solve, open_clause_solve, misuse } kind;
    std::vector<int> clause;  // hard
    int lit = 0;              // soft, assume
    int64_t weight = 0;       // soft: the new weight
    int64_t before = 0;       // soft: the weight it had (0: none)
};

step next_step(std::mt19937_64& rng, sequence_state& state, std::vector<int>& assumed, std::string& trace) {
    step s;
    const int kind = static_cast<int>(rng() % 10);
    if (kind < 3) {
        // A hard clause of one to three literals (never the empty one: it
        // would end every sequence at once).
        s.kind = step::hard;
        const int n = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < n; ++k) s.clause.push_back(random_lit(rng));
        state.hard.push_back(s.clause);
        trace += "hard";
        for (int lit : s.clause) trace.append(" ").append(std::to_string(lit));
        trace += "\n";
    } else if (kind < 6) {
        // A soft literal: new, or a known one heavier, lighter or gone.
        s.kind = step::soft;
        s.lit = random_lit(rng);
        if (!state.soft.empty() && rng() % 2) s.lit = state.soft[rng() % state.soft.size()].first;
        s.weight = static_cast<int64_t>(rng() % 6);
        bool known = false;
        for (auto& [l, w] : state.soft)
            if (l == s.lit) s.before = w, w = s.weight, known = true;
        if (!known) state.soft.emplace_back(s.lit, s.weight);
        trace.append("soft ").append(std::to_string(s.lit)).append(" ").append(std::to_string(s.weight)).append("\n");
    } else if (kind < 7) {
        s.kind = step::assume;
        s.lit = random_lit(rng);
        assumed.push_back(s.lit);
        trace.append("assume ").append(std::to_string(s.lit)).append("\n");
    } else if (kind < 9) {
        s.kind = step::solve;
        trace += "solve\n";
    } else {
        // Now and then: a solve that another thread terminates, a solve
        // with a hard clause left open, or a call the interface refuses.
        const int rare = static_cast<int>(rng() % 10);
        s.kind = rare < 5 ? step::stopped_solve : rare < 9 ? step::open_clause_solve : step::misuse;
        s.lit = random_lit(rng);
        trace += rare < 5 ? "solve, terminated\n" : rare < 9 ? "solve with an open clause\n" : "misuse\n";
    }
    return s;
}

// The calls the interface refuses, each with 40 at the next solve and a
// message, after which the handle answers every solve with 40.
void misuse(void* h, std::mt19937_64& rng) {
    switch (rng() % 6) {
        case 0: ipamir_assume(h, 0); break;
        case 1: ipamir_add_soft_lit(h, INT32_MIN, 1); break;
        case 2: ipamir_add_soft_lit(h, 1, UINT64_MAX); break;
        case 3: ipamir_add_hard(h, 20000000); ipamir_add_hard(h, 0); break;
        case 4: minfalse_set_limits(h, 1, -1.0, 0); break;
        default: minfalse_set_tunable(h, "no-such-tunable", 1); break;
    }
}

int terminate_when_set(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }

// One sequence through IPAMIR; the trace says what was called, for a
// failure's message.
// search_first: the local search has a head start before each solve's SAT
// solver, so that solves go through the search's formula and the engine
// beside it rather than the engine's first slice alone.
void run_sequence_with(uint64_t seed, bool search_first) {
    std::mt19937_64 rng(seed);
    void* h = ipamir_init();
    ASSERT_NE(h, nullptr);
    if (search_first) {
        ASSERT_EQ(minfalse_set_tunable(h, "sat-head-start", 1), 0);
    }
    sequence_state state;
    std::vector<int> assumed;
    std::string trace;
    bool refused = false;
    std::atomic<bool> terminate{false};
    const int calls = 30 + static_cast<int>(rng() % 30);
    for (int call = 0; call < calls; ++call) {
        const step s = next_step(rng, state, assumed, trace);
        if (s.kind == step::hard) {
            for (int lit : s.clause) ipamir_add_hard(h, lit);
            ipamir_add_hard(h, 0);
        } else if (s.kind == step::soft) {
            ipamir_add_soft_lit(h, s.lit, static_cast<uint64_t>(s.weight));
        } else if (s.kind == step::assume) {
            ipamir_assume(h, s.lit);
        } else if (s.kind == step::misuse) {
            misuse(h, rng);
            refused = true;
        } else if (s.kind == step::open_clause_solve) {
            // Refused without harm: the clause can still be closed, and
            // the assumptions wait for the next solve.
            ipamir_add_hard(h, s.lit);
            ASSERT_EQ(ipamir_solve(h), 40) << trace;
            EXPECT_NE(std::strlen(minfalse_error(h)), 0u) << trace;
            ipamir_add_hard(h, 0);
            state.hard.push_back({s.lit});
        } else {
            const bool stopped = s.kind == step::stopped_solve;
            std::thread stopper;
            if (stopped) {
                terminate = false;
                ipamir_set_terminate(h, &terminate, terminate_when_set);
                stopper = std::thread([&terminate] { terminate = true; });
            }
            const int32_t status = ipamir_solve(h);
            if (stopped) {
                stopper.join();
                ipamir_set_terminate(h, nullptr, nullptr);
            }
            const small_wcnf f = formula_of(state, assumed);
            const int64_t optimum = brute_force_optimum(f);
            assumed.clear();
            if (refused) {
                ASSERT_EQ(status, 40) << trace;
                EXPECT_NE(std::strlen(minfalse_error(h)), 0u) << trace;
                continue;
            }
            // A terminated solve may end before its answer: with nothing
            // (0) or with a model not proved optimal (10), which must
            // still be a model at the cost it says.
            if (stopped && (status == 0 || status == 10)) {
                if (status == 10) {
                    ASSERT_GE(optimum, 0) << trace;
                    std::vector<int> values(VARS + 1, 0);
                    for (int v = 1; v <= VARS; ++v) values[static_cast<size_t>(v)] = ipamir_val_lit(h, v) > 0 ? 1 : 0;
                    ASSERT_TRUE(feasible(f, values)) << trace;
                    ASSERT_EQ(static_cast<uint64_t>(cost(f, values)), ipamir_val_obj(h)) << trace;
                }
                continue;
            }
            if (optimum < 0) {
                ASSERT_EQ(status, 20) << trace << minfalse_error(h);
                continue;
            }
            ASSERT_EQ(status, 30) << trace << minfalse_error(h);
            ASSERT_EQ(ipamir_val_obj(h), static_cast<uint64_t>(optimum)) << trace;
            std::vector<int> values(VARS + 1, 0);
            for (int v = 1; v <= VARS; ++v) values[static_cast<size_t>(v)] = ipamir_val_lit(h, v) > 0 ? 1 : 0;
            ASSERT_TRUE(feasible(f, values)) << trace;
            ASSERT_EQ(cost(f, values), optimum) << trace;
        }
    }
    ipamir_release(h);
}

// The same sequences on the core engine alone, where no local search finds
// the optimum first: after every call that returns, the lower bound is at
// most the optimum under the assumptions of the moment, and an answer is
// the brute force's. A bound kept from cores that needed other assumptions,
// or from before a weight went down, shows here.
void run_engine_sequence(uint64_t seed) {
    using minfalse::core_engine;
    using minfalse::core_status;
    std::mt19937_64 rng(seed);
    std::unique_ptr<core_engine> e = std::make_unique<core_engine>();
    e->set_return_at_model(true);
    sequence_state state;
    std::vector<int> assumed;
    std::string trace;
    // The engine's soft clause of each soft literal, as the library keeps
    // it: made at its first weight, given each new weight after that.
    std::vector<int> engine_soft;
    const int calls = 30 + static_cast<int>(rng() % 30);
    for (int call = 0; call < calls; ++call) {
        const step s = next_step(rng, state, assumed, trace);
        if (s.kind == step::hard) {
            e->add_hard(s.clause.data(), static_cast<int>(s.clause.size()));
        } else if (s.kind == step::soft) {
            size_t i = 0;
            while (state.soft[i].first != s.lit) ++i;
            if (engine_soft.size() <= i) engine_soft.resize(i + 1, -1);
            const int clause = -s.lit;
            if (engine_soft[i] >= 0) {
                e->set_weight(engine_soft[i], s.weight);
            } else if (s.weight > 0) {
                engine_soft[i] = e->softs();
                e->add_soft(&clause, 1, s.weight);
            }
        } else if (s.kind == step::open_clause_solve) {
            e->add_hard(&s.lit, 1);  // as the library does once it is closed
            state.hard.push_back({s.lit});
        } else if (s.kind == step::solve || s.kind == step::stopped_solve) {
            e->set_assumptions(assumed);
            const small_wcnf f = formula_of(state, assumed);
            const int64_t optimum = brute_force_optimum(f);
            core_status status = core_status::improved;
            while (status == core_status::improved) {
                status = e->solve(-1);
                if (optimum >= 0) {
                    ASSERT_LE(e->lower_bound(), optimum) << trace;
                }
            }
            assumed.clear();
            if (optimum < 0) {
                ASSERT_EQ(status, core_status::infeasible) << trace;
                continue;
            }
            ASSERT_EQ(status, core_status::optimal) << trace;
            ASSERT_EQ(e->upper_bound(), optimum) << trace;
            std::vector<int> values = e->best_model();
            values.resize(VARS + 1, 0);
            ASSERT_TRUE(feasible(f, values)) << trace;
            ASSERT_EQ(cost(f, values), optimum) << trace;
        }
    }
}

void run_sequence(uint64_t seed) { run_sequence_with(seed, false); }
void run_sequence_search_first(uint64_t seed) { run_sequence_with(seed, true); }

// The sequences of one seed: 40 (or as given), or MINFALSE_SEQUENCES.
template <class Run>
void for_each_sequence(uint64_t seed, Run run, int sequences = 40) {
    if (const char* more = std::getenv("MINFALSE_SEQUENCES")) sequences = std::atoi(more);
    for (int k = 0; k < sequences; ++k) {
        SCOPED_TRACE(k);
        run(seed * 1000003 + static_cast<uint64_t>(k));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

class CallSequences : public ::testing::TestWithParam<uint64_t> {};

TEST_P(CallSequences, TheEngineAloneKeepsOnlySoundBounds) { for_each_sequence(GetParam(), run_engine_sequence); }

TEST_P(CallSequences, EveryAnswerIsTheBruteForces) { for_each_sequence(GetParam(), run_sequence); }

// Each solve takes the search's head start (a hundredth of a second): fewer
// sequences.
TEST_P(CallSequences, WithTheSearchFirstEveryAnswerIsTheBruteForces) {
    for_each_sequence(GetParam(), run_sequence_search_first, 20);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CallSequences, ::testing::Values(1u, 2u, 3u, 4u));

// Two handles, each with its own sequences, in two threads at once: each
// keeps its own engine, formula and answers.
TEST(CallSequencesInThreads, TwoHandlesKeepTheirOwnAnswers) {
    std::thread first([] { for_each_sequence(11, run_sequence); });
    std::thread second([] { for_each_sequence(12, run_sequence_search_first, 6); });
    first.join();
    second.join();
}

}  // namespace
