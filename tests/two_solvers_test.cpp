// Two searches in one process: a formula and a search_state hold everything
// a search reads and changes, so two of them run try by try in turns give
// each exactly what it gives on its own, down to every new best, flip count
// and best assignment.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "formula/formula.h"
#include "formula/input.h"
#include "search/search_state.h"
#include "support/run.h"

using namespace minfalse;

namespace {

constexpr int TRIES = 3;
constexpr int BLOCKS_PER_TRY = 3;  // checkpoints, TIME_CHECK_INTERVAL flips each

// What a search reports, as text: every new best, and after each try its
// flips and the best assignment.
class transcript final : public search_events {
public:
    explicit transcript(const search_state& search) : search_(search) {}

    void new_best(int64_t cost, bool final) override {
        text += "o " + std::to_string(cost) + (final ? " final\n" : "\n");
    }
    bool checkpoint(uint64_t steps) override {
        steps_ = steps;
        return ++checkpoints_ < BLOCKS_PER_TRY;
    }
    void start_try() {
        checkpoints_ = 0;
        steps_ = 0;
    }
    void end_try() {
        text += "try of " + std::to_string(steps_) + " flips, best ";
        const int* best = search_.best_assignment();
        for (int v = 1; v <= search_.f.num_vars; ++v) text += best[v] != 0 ? '1' : '0';
        text += "\n";
    }

    std::string text;

private:
    const search_state& search_;
    int checkpoints_ = 0;
    uint64_t steps_ = 0;
};

// One search: its formula (its own, or another search's), its state and
// what it reported.
struct search_side {
    const char* file;  // under tests/
    uint32_t seed;
    bool all_large;  // the large-formula flip and smoothing, whatever the size
};

struct solver {
    solver(const formula& instance, const search_side& side) : search(instance), events(search) {
        if (side.all_large) search.large_formula_clauses = 0;
        search.begin_search_run(side.seed);
    }
    // One try, as the driver runs it; nothing once the search is final.
    void run_try() {
        if (tries_run > 0 && search.search_is_final()) return;
        search.init();
        events.start_try();
        volatile sig_atomic_t never = 0;
        search.local_search(events, never);
        events.end_try();
        ++tries_run;
    }

    search_state search;
    transcript events;
    int tries_run = 0;
};

std::unique_ptr<formula> load(const char* file) {
    auto instance = std::make_unique<formula>();
    std::string message;
    EXPECT_EQ(build_instance(test_data(file).c_str(), *instance, &message), load_status::loaded) << message;
    return instance;
}

// The transcript of a search alone in the process.
std::string alone(const search_side& side) {
    std::unique_ptr<formula> instance = load(side.file);
    solver one(*instance, side);
    for (int k = 0; k < TRIES; ++k) one.run_try();
    return one.events.text;
}

struct pair_case {
    const char* name;
    search_side first;
    search_side second;
    bool one_formula;  // the second search reads the first one's formula
};

void PrintTo(const pair_case& c, std::ostream* os) { *os << c.name; }

const pair_case PAIRS[] = {
    // Formulas of other sizes: every table of the second differs from the
    // first's, and so do the neighbour lists.
    {"two_cnf_formulas", {"golden/maxcut-140-630-0.7-1.cnf", 1, false}, {"golden/s3v70c800-1.cnf", 1, false}, false},
    // A weighted formula beside a CNF one: its cost, weight limits and
    // weight update are its own.
    {"cnf_and_wcnf", {"golden/s3v70c800-1.cnf", 3, false}, {"wcnf/spot5_wt-54.wcsp.log.wcnf", 1, false}, false},
    // One search with the large-formula variants, one without.
    {"large_variants_beside_small", {"golden/maxcut-140-630-0.7-1.cnf", 2, true},
     {"golden/rand4sat400-9.9.cnf", 2, false}, false},
    // Two seeds of one formula: the formula is only read.
    {"one_formula_two_seeds", {"golden/maxcut-140-630-0.7-1.cnf", 1, false},
     {"golden/maxcut-140-630-0.7-1.cnf", 2, false}, true},
};

class TwoSolvers : public ::testing::TestWithParam<pair_case> {};

TEST_P(TwoSolvers, TakeTurnsAsIfAlone) {
    const pair_case& c = GetParam();
    std::string first_alone = alone(c.first);
    std::string second_alone = alone(c.second);
    ASSERT_NE(first_alone.find("try of"), std::string::npos);

    std::unique_ptr<formula> first_formula = load(c.first.file);
    std::unique_ptr<formula> second_formula = c.one_formula ? nullptr : load(c.second.file);
    solver first(*first_formula, c.first);
    solver second(c.one_formula ? *first_formula : *second_formula, c.second);
    for (int k = 0; k < TRIES; ++k) {
        first.run_try();
        second.run_try();
    }
    EXPECT_EQ(first.events.text, first_alone);
    EXPECT_EQ(second.events.text, second_alone);
    if (c.one_formula) {
        EXPECT_NE(first.events.text, second.events.text) << "the seeds should make other searches";
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, TwoSolvers, ::testing::ValuesIn(PAIRS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
