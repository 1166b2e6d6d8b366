// The SAT partner of weighted runs, through the solver: every claim of the
// real binary on random small formulas against brute force (OPTIMUM FOUND
// only at the optimum, UNSATISFIABLE only without a feasible assignment), in
// a single run and in a group; and a stop signal that comes while the SAT
// solver works on a call it cannot finish.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run/stop.h"
#include "support/run.h"
#include "support/wcnf_checker.h"

using namespace minfalse;

namespace {

struct small_formula {
    int vars = 0;
    std::vector<std::vector<int>> clauses;
    std::vector<int64_t> weights;  // 0: hard
    int64_t top = 0;

    std::string text() const {
        std::ostringstream t;
        t << "p wcnf " << vars << " " << clauses.size() << " " << top << "\n";
        for (size_t i = 0; i < clauses.size(); ++i) {
            t << (weights[i] == 0 ? top : weights[i]);
            for (int lit : clauses[i]) t << " " << lit;
            t << " 0\n";
        }
        return t.str();
    }
};

// The least cost of an assignment satisfying the hard clauses, or -1.
int64_t brute_force_optimum(const small_formula& f) {
    int64_t best = -1;
    for (uint32_t bits = 0; bits < (1u << f.vars); ++bits) {
        int64_t cost = 0;
        bool feasible = true;
        for (size_t i = 0; i < f.clauses.size() && feasible; ++i) {
            bool satisfied = false;
            for (int lit : f.clauses[i]) satisfied = satisfied || (((bits >> (std::abs(lit) - 1)) & 1) != 0) == (lit > 0);
            if (satisfied) continue;
            if (f.weights[i] == 0)
                feasible = false;
            else
                cost += f.weights[i];
        }
        if (feasible && (best < 0 || cost < best)) best = cost;
    }
    return best;
}

small_formula random_formula(std::mt19937_64& rng, int vars, int hard, int soft, int64_t most) {
    small_formula f;
    f.vars = vars;
    auto clause = [&](int max_len) {
        std::vector<int> c;
        int len = 1 + static_cast<int>(rng() % static_cast<uint64_t>(max_len));
        for (int k = 0; k < len; ++k) {
            int v = 1 + static_cast<int>(rng() % static_cast<uint64_t>(vars));
            c.push_back(rng() % 2 ? v : -v);
        }
        return c;
    };
    for (int i = 0; i < hard; ++i) f.clauses.push_back(clause(3)), f.weights.push_back(0);
    for (int i = 0; i < soft; ++i) {
        f.clauses.push_back(clause(2));
        f.weights.push_back(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(most)));
        f.top += f.weights.back();
    }
    f.top += 1;
    return f;
}

struct claim_case {
    const char* name;
    int64_t most;     // soft weights are 1 to most
    int hard;         // hard clauses over 10 variables (many: often infeasible)
    bool group;       // -j 2: the first search has the partner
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
        small_formula f = random_formula(rng, 10, c.hard, 14, c.most);
        std::string text = f.text();
        std::string path = scratch_path("sat_partner_claim.wcnf");
        write_file(path, text);
        std::vector<std::string> args = {"--time-limit=20", path};
        if (c.group) args.insert(args.begin(), "-j2");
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
};

INSTANTIATE_TEST_SUITE_P(Random, ClaimsAgainstBruteForce, ::testing::ValuesIn(CLAIM_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Pigeons as soft clauses (each wants a hole), holes as hard ones (at most
// one pigeon each): one pigeon more than holes costs 1 at best, which the
// local search finds at once and the SAT solver cannot prove in any time a
// test has.
std::string pigeons(int holes) {
    int birds = holes + 1;
    auto x = [&](int p, int h) { return p * holes + h + 1; };
    std::string body;
    int clauses = 0;
    for (int p = 0; p < birds; ++p) {
        body += "1";
        for (int h = 0; h < holes; ++h) body.append(" ").append(std::to_string(x(p, h)));
        body += " 0\n";
        ++clauses;
    }
    for (int h = 0; h < holes; ++h)
        for (int p = 0; p < birds; ++p)
            for (int q = p + 1; q < birds; ++q, ++clauses)
                body.append("100 -").append(std::to_string(x(p, h))).append(" -").append(std::to_string(x(q, h))).append(" 0\n");
    std::string text = "p wcnf ";
    text.append(std::to_string(birds * holes)).append(" ").append(std::to_string(clauses)).append(" 100\n");
    return text + body;
}

// A stop signal while the SAT solver works: the call ends at its next poll
// and the run closes with the best assignment, unproved. On the step clock
// no time passes during the call, so only the signal can end it; the signal
// comes at a clock reading that repeats the flip count of the one before,
// which only the SAT solver's polls do.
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

}  // namespace
