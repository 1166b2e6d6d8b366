// Random sequences of IPAMIR calls on one handle, every answer checked
// against brute force: hard clauses, soft literals declared, made heavier,
// lighter or withdrawn, assumptions for one solve, solves. The handle's
// engine is kept across the solves, so a bound kept where it no longer
// holds, or a model of old assumptions taken for a new one, shows as a
// wrong optimum or a wrong status. A fixed table of seeds runs here; a long
// run by hand: MINFALSE_SEQUENCES=N (sequences per seed) on this test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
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

// One sequence; the trace says what was called, for a failure's message.
void run_sequence(uint64_t seed) {
    std::mt19937_64 rng(seed);
    void* h = ipamir_init();
    ASSERT_NE(h, nullptr);
    sequence_state state;
    std::vector<int> assumed;
    std::string trace;
    const int calls = 30 + static_cast<int>(rng() % 30);
    for (int call = 0; call < calls; ++call) {
        const int kind = static_cast<int>(rng() % 10);
        if (kind < 3) {
            // A hard clause of one to three literals; rarely, the empty one
            // is left out: it would end every sequence at once.
            std::vector<int> clause;
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < n; ++k) clause.push_back(random_lit(rng));
            for (int lit : clause) ipamir_add_hard(h, lit);
            ipamir_add_hard(h, 0);
            state.hard.push_back(clause);
            trace += "hard";
            for (int lit : clause) trace.append(" ").append(std::to_string(lit));
            trace += "\n";
        } else if (kind < 6) {
            // A soft literal: new, or a known one heavier, lighter or gone.
            int lit = random_lit(rng);
            if (!state.soft.empty() && rng() % 2) lit = state.soft[rng() % state.soft.size()].first;
            const int64_t weight = static_cast<int64_t>(rng() % 6);
            ipamir_add_soft_lit(h, lit, static_cast<uint64_t>(weight));
            bool known = false;
            for (auto& [l, w] : state.soft)
                if (l == lit) w = weight, known = true;
            if (!known) state.soft.emplace_back(lit, weight);
            trace.append("soft ").append(std::to_string(lit)).append(" ").append(std::to_string(weight)).append("\n");
        } else if (kind < 7) {
            const int lit = random_lit(rng);
            ipamir_assume(h, lit);
            assumed.push_back(lit);
            trace.append("assume ").append(std::to_string(lit)).append("\n");
        } else {
            trace += "solve\n";
            const int32_t status = ipamir_solve(h);
            const small_wcnf f = formula_of(state, assumed);
            const int64_t optimum = brute_force_optimum(f);
            assumed.clear();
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
    // Made again from the formula, as the library does when a weight goes
    // down.
    auto rebuild = [&] {
        e = std::make_unique<core_engine>();
        e->set_return_at_model(true);
        for (const auto& c : state.hard) e->add_hard(c.data(), static_cast<int>(c.size()));
        for (const auto& [lit, weight] : state.soft) {
            const int clause = -lit;
            if (weight > 0) e->add_soft(&clause, 1, weight);
        }
    };
    const int calls = 30 + static_cast<int>(rng() % 30);
    for (int call = 0; call < calls; ++call) {
        const int kind = static_cast<int>(rng() % 10);
        if (kind < 3) {
            std::vector<int> clause;
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < n; ++k) clause.push_back(random_lit(rng));
            e->add_hard(clause.data(), n);
            state.hard.push_back(clause);
            trace += "hard\n";
        } else if (kind < 6) {
            int lit = random_lit(rng);
            if (!state.soft.empty() && rng() % 2) lit = state.soft[rng() % state.soft.size()].first;
            const int64_t weight = static_cast<int64_t>(rng() % 6);
            int64_t before = 0;
            bool known = false;
            for (auto& [l, w] : state.soft)
                if (l == lit) before = w, w = weight, known = true;
            if (!known) state.soft.emplace_back(lit, weight);
            const int clause = -lit;
            if (weight < before)
                rebuild();
            else if (weight > before)
                e->add_soft(&clause, 1, weight - before);
            trace.append("soft ").append(std::to_string(lit)).append(" ").append(std::to_string(weight)).append("\n");
        } else if (kind < 7) {
            assumed.push_back(random_lit(rng));
            trace.append("assume ").append(std::to_string(assumed.back())).append("\n");
        } else {
            trace += "solve\n";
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

class CallSequences : public ::testing::TestWithParam<uint64_t> {};

TEST_P(CallSequences, TheEngineAloneKeepsOnlySoundBounds) {
    int sequences = 40;
    if (const char* more = std::getenv("MINFALSE_SEQUENCES")) sequences = std::atoi(more);
    for (int k = 0; k < sequences; ++k) {
        SCOPED_TRACE(k);
        run_engine_sequence(GetParam() * 1000003 + static_cast<uint64_t>(k));
        if (HasFatalFailure()) return;
    }
}

TEST_P(CallSequences, EveryAnswerIsTheBruteForces) {
    int sequences = 40;
    if (const char* more = std::getenv("MINFALSE_SEQUENCES")) sequences = std::atoi(more);
    for (int k = 0; k < sequences; ++k) {
        SCOPED_TRACE(k);
        run_sequence(GetParam() * 1000003 + static_cast<uint64_t>(k));
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CallSequences, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
