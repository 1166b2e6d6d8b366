// A CDCL SAT solver beside the local search, for weighted formulas. It holds
// the hard clauses once and every soft clause with a relaxation literal (true
// where the clause may be falsified; a unit soft clause's is the negation of
// its own literal), and answers one question, incrementally: "an assignment
// that satisfies the hard clauses at a cost below B, preferring these
// values". It never prints, reads no clock and sees no signal: a stop test
// given by the caller is polled while the SAT solver runs.
//
// The cost bound is an encoding over the relaxation literals: a sum of
// weights at most K, where each weight is divided by a resolution d and
// rounded down, and K is (B - 1) / d rounded down. At every resolution that
// sum is at most the true cost divided by d, so an assignment of cost below
// B always meets it: when the SAT solver finds none, none exists, whatever
// d was. A model it does find may cost B or more at a coarse resolution;
// then the resolution is refined, down to d = 1, where every model costs
// below B. d is a power of two chosen so that K stays below a few hundred,
// which keeps the encoding small however the weights spread. Where the
// sums at full resolution are too many for it, the exact bound is a binary
// adder of the weights instead: larger to search, small to build. Where
// even the adder would take more clauses than the formula (tens of
// thousands of soft clauses), a bound below the best is left undecided
// rather than let the encoding take more memory than the formula.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace minfalse {

enum class sat_answer {
    found,        // an assignment satisfying the hard clauses, of cost below the bound
    none_below,   // proved: no such assignment exists
    interrupted,  // the stop test said so first
    undecided,    // the exact bound would take an encoding too large to build; nothing was proved
};

// The bound of a question at any cost: no cost is negative.
constexpr int64_t ANY_COST = -1;

// The layer's constants: the defaults are its own, a run's tunables
// (run/tunables.h) may change them before the first solve.
struct layer_options {
    // The coarsest resolution tried for a bound makes K at most this (1 or
    // more).
    int64_t coarse_sum = 256;
    // A model at or above the bound at a coarse resolution: the next
    // resolution is finer by this many bits (the resolution stays a power
    // of two).
    int64_t refine_bits = 2;
    // The phases of a question hold the SAT solver's first decisions on
    // every variable, which disables its own phase saving: on a formula it
    // cannot settle near the phases (a random-like hard part) it would
    // thrash. So a question goes with its phases for this many conflicts,
    // then without them.
    int64_t guided_conflicts = 1000;

    bool operator==(const layer_options&) const = default;
};

class sat_layer {
public:
    sat_layer();
    ~sat_layer();
    // The bytes of the layer's own records (the soft clauses, the
    // relaxations), not the SAT solver's.
    size_t own_bytes() const {
        return soft_lits_.capacity() * sizeof(int) + soft_start_.capacity() * sizeof(size_t) +
               soft_weight_.capacity() * sizeof(int64_t) + relax_.capacity() * sizeof(int);
    }
    sat_layer(const sat_layer&) = delete;
    sat_layer& operator=(const sat_layer&) = delete;

    // Before the first solve.
    void set_options(const layer_options& options) { options_ = options; }

    // The largest variable of the formula, when known before its clauses:
    // the SAT solver makes its tables for the variables at their full size
    // at once instead of growing them clause by clause, which leaves them
    // a fifth larger (bench/RESULTS.md, "The SAT partner: questions across
    // turns").
    void reserve(int vars, size_t softs = 0, size_t soft_literals = 0);

    // The formula, before the first solve. Variables are 1 and up (DIMACS
    // literals); the layer's own variables come after the largest one added.
    void add_hard(const int* lits, int n);
    // weight 1 to 2^63 - 1; an empty soft clause costs every assignment its
    // weight (part of every cost and bound here).
    void add_soft(const int* lits, int n, int64_t weight);

    // Polled by the SAT solver while it runs; true ends the call with
    // interrupted. Unset: never.
    void set_stop(std::function<bool()> stop);

    // An assignment satisfying every hard clause at a cost below bound
    // (ANY_COST: at any cost; every other bound is a cost, 2^63 - 1
    // included). phases: when not null, the value the SAT
    // solver tries first for each variable (entry v for variable v, 0 or 1,
    // up to the largest variable added), for its first 1000 conflicts
    // (layer_options::guided_conflicts); a call that asks again what the
    // last call was stopped on before those were over goes on from there on
    // the SAT solver's own phases. On
    // found, model holds the assignment (entry v for variable v, 0 or 1;
    // entry 0 unused) and cost its cost, recounted from the soft clauses.
    sat_answer solve_below(int64_t bound, const int* phases, std::vector<int>& model, int64_t& cost);

    // The largest variable of the formula (not of the layer's own).
    int vars() const { return vars_; }

    // The cost of an assignment (entry v for variable v, 0 or 1), from the
    // soft clauses alone; the hard clauses are not looked at.
    int64_t cost_of(const int* values) const;

private:
    struct encoding;
    encoding& encoding_for(int64_t resolution, int64_t bound);
    // One solve under the assumptions, the phases first.
    sat_answer solve_with(const std::vector<int>& assumptions, const int* phases, std::vector<int>& model,
                          int64_t& cost);
    bool adder_fits();
    const std::vector<int>& sum_bits();
    int at_most(int64_t k);
    int fresh();

    struct solver;
    std::unique_ptr<solver> sat_;
    layer_options options_;
    int vars_ = 0;       // of the formula
    size_t clauses_ = 0;  // of the formula, hard and soft
    int next_var_ = 0;   // the layer's last variable; 0 until the first solve
    bool sealed_ = false;  // relaxation variables handed out: no more clauses
    // Soft clauses, as given: literals, the start of each, weight and
    // relaxation literal.
    std::vector<int> soft_lits_;
    std::vector<size_t> soft_start_{0};
    std::vector<int64_t> soft_weight_;
    std::vector<int> relax_;
    int64_t fixed_cost_ = 0;  // of the empty soft clauses
    std::vector<std::unique_ptr<encoding>> encodings_;
    int64_t coarsest_useful_ = INT64_MAX;  // the resolution to start from
    std::vector<int> sum_;  // the binary sum of the weights (sum_bits)
    bool sum_built_ = false;
    int64_t at_most_k_ = -1;  // the last bound made by at_most, and its literal
    int at_most_lit_ = 0;
    // The last solve was stopped before its guided part was over, under
    // these assumptions: the same question next time goes on unguided.
    bool cut_short_ = false;
    std::vector<int> cut_assumptions_;
};

}  // namespace minfalse
