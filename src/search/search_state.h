// What the local search keeps about the current assignment. Tables are
// indexed by variable (entry 0 holds none) or by clause, sized to the
// instance by init. After init and after every flip:
//  - sat_count, true_var_xor, unsat_app_count and the two falsified stacks
//    agree with cur_soln;
//  - dscore[v] is the weight of the falsified clauses containing v minus the
//    weight of the clauses whose only true literal is v's;
//  - every goodvar_stack member had dscore > 0 and conf_change 1 when pushed,
//    and right after a flip every member has dscore > 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/formula.h"

namespace minfalse {

// Per variable.
extern int* cur_soln;
extern int* best_soln;
extern uint64_t* time_stamp;

// Per variable, what a flip, the weight update and the aspiration scan read
// and write for one variable, kept together: the neighbour loop of every
// flip and the passes over the falsified variables meet their variables at
// random, and one cache line per variable beats one per table. Records are
// 8 bytes, so that the weight update's pass over the variables of the
// falsified clauses stays in the second-level cache on formulas of a
// hundred thousand variables; tables are at least 8-byte aligned, so none
// straddles a line.
//
// unsat_app_count and the three flags share one word: the count times
// UNSAT_APP_ONE, plus the flag bits. A count of at most the number of
// clauses fits in the 29 bits above the flags.
constexpr uint32_t CONF_CHANGE_BIT = 1;
constexpr uint32_t IN_GOODVAR_BIT = 2;  // already_in_goodvar_stack
constexpr uint32_t ASPIRATION_BIT = 4;  // in aspiration_candidates
constexpr int UNSAT_APP_SHIFT = 3;
constexpr uint32_t UNSAT_APP_ONE = 1u << UNSAT_APP_SHIFT;
static_assert(MAX_CLAUSES < (1 << (32 - UNSAT_APP_SHIFT)));
struct var_state {
    int score;  // dscore
    uint32_t count_and_flags;

    int unsat_apps() const { return static_cast<int>(count_and_flags >> UNSAT_APP_SHIFT); }
    bool has(uint32_t bit) const { return (count_and_flags & bit) != 0; }
    void set(uint32_t bit) { count_and_flags |= bit; }
    void clear(uint32_t bit) { count_and_flags &= ~bit; }
};
static_assert(sizeof(var_state) == 8);
extern var_state* var_states;

// Per variable, the place in unsatvar_stack; read only when a variable joins
// or leaves the stack.
extern int* index_in_unsatvar_stack;

// The fields of var_states under their own names: dscore[v],
// conf_change[v] and so on read and write the record of variable v.
struct dscore_view {
    int& operator[](std::ptrdiff_t v) const { return var_states[v].score; }
};
inline constexpr dscore_view dscore{};

// unsat_app_count[v]: reads, assigns and steps the count part of v's word.
struct unsat_app_ref {
    var_state& vs;
    operator int() const { return vs.unsat_apps(); }
    unsat_app_ref& operator=(int n) {
        vs.count_and_flags = (static_cast<uint32_t>(n) << UNSAT_APP_SHIFT) | (vs.count_and_flags & (UNSAT_APP_ONE - 1));
        return *this;
    }
    int operator++() {
        vs.count_and_flags += UNSAT_APP_ONE;
        return vs.unsat_apps();
    }
    int operator--() {
        vs.count_and_flags -= UNSAT_APP_ONE;
        return vs.unsat_apps();
    }
};
struct unsat_app_view {
    unsat_app_ref operator[](std::ptrdiff_t v) const { return unsat_app_ref{var_states[v]}; }
};
inline constexpr unsat_app_view unsat_app_count{};

// conf_change[v] and already_in_goodvar_stack[v]: 0 or 1, one bit of v's word.
template <uint32_t BIT>
struct flag_ref {
    var_state& vs;
    operator uint8_t() const { return vs.has(BIT) ? 1 : 0; }
    flag_ref& operator=(int value) {
        if (value)
            vs.set(BIT);
        else
            vs.clear(BIT);
        return *this;
    }
};
template <uint32_t BIT>
struct flag_view {
    flag_ref<BIT> operator[](std::ptrdiff_t v) const { return flag_ref<BIT>{var_states[v]}; }
};
inline constexpr flag_view<CONF_CHANGE_BIT> conf_change{};
inline constexpr flag_view<IN_GOODVAR_BIT> already_in_goodvar_stack{};

// Per clause, what a flip reads and writes for each occurrence of the
// flipped variable, kept together: one cache line per clause instead of one
// per table. Records are 32 bytes, and a table big enough to miss the cache
// is mapped on a 2 MB boundary, so none of its records straddles a line.
constexpr int INLINE_VARS = 4;
struct clause_state {
    int sat_count;
    int weight;
    // XOR of the variables of the clause's true literals. A clause holds a
    // variable at most once, so when one true literal is left this is its
    // variable (sat_var), found without a pass over the clause.
    int true_var_xor;
    int lit_count;  // clause_lit_count[c]
    // The clause's variables, in clause order: a flip walks them for the
    // clauses that cross between 0 and 1 true literals and for the
    // neighbours of the flipped variable, and they come with the record it
    // has just read. Longer clauses point to their literals instead.
    union {
        int vars[INLINE_VARS];  // lit_count <= INLINE_VARS
        const lit_occurrence* lits;  // clause_lit[c], otherwise
    };
};
static_assert(sizeof(clause_state) == 32);
extern clause_state* clause_states;

// The fields of clause_states under their own names: sat_count[c] and
// clause_weight[c] read and write the record of clause c.
template <int clause_state::*FIELD>
struct clause_field {
    int& operator[](std::ptrdiff_t c) const { return clause_states[c].*FIELD; }
};
inline constexpr clause_field<&clause_state::sat_count> sat_count{};
inline constexpr clause_field<&clause_state::weight> clause_weight{};
inline constexpr clause_field<&clause_state::true_var_xor> true_var_xor{};
// The variable of the only true literal, read while sat_count[c] is 1.
struct sat_var_view {
    int operator[](std::ptrdiff_t c) const { return clause_states[c].true_var_xor; }
};
inline constexpr sat_var_view sat_var{};

// Calls f on each variable of a clause, in clause order.
template <typename F>
inline void for_each_clause_var(const clause_state& cs, F f) {
    int n = cs.lit_count;
    if (n == 3) {
        // Spelled out for the length of random 3-SAT, where a flip's walks
        // are a third loop overhead otherwise.
        int a = cs.vars[0], b = cs.vars[1], c = cs.vars[2];
        f(a);
        f(b);
        f(c);
    } else if (n <= INLINE_VARS) {
        for (int j = 0; j < n; ++j) f(cs.vars[j]);
    } else {
        for (int j = 0; j < n; ++j) f(static_cast<int>(cs.lits[j].var_index));
    }
}

extern int* index_in_unsat_stack;

// Indexed stacks: push order, changed only by swap-with-last removal.
extern int* unsat_stack;  // falsified clauses
extern int unsat_stack_fill_pointer;
extern int* unsatvar_stack;  // variables of falsified clauses
extern int unsatvar_stack_fill_pointer;
extern int* goodvar_stack;  // candidates of the greedy choice
extern int goodvar_stack_fill_pointer;

// Clause weighting.
//
// The weights stay within 32 bits however long the search runs: in a CNF
// formula the smoothing pulls them back whenever the average passes
// threshold, so the total never exceeds about 302 * num_clauses, and one
// clause, gaining at most 2 * num_clauses between two smoothings, stays
// below about 2.9 * num_clauses + 300 (1.2e8 at the clause capacity); a
// longer time limit changes neither bound. A weighted formula's update has
// no smoothing and stops each clause at clause_weight_limit instead.
extern int ave_weight;          // survives init
extern int delta_total_weight;  // survives init
extern int threshold;
extern float p_scale;
extern float q_scale;
extern int scale_ave;

// Weighted formulas only (formula_weighted): the cost of the current
// assignment, kept by every flip, and the bounds of the weight update.
extern int hard_unsat_count;   // falsified hard clauses
extern int64_t soft_unsat_cost;  // given weight of the falsified soft clauses
// Per clause, the dynamic weight a weighting step stops raising it at: for a
// soft clause a limit that grows with its given weight relative to the
// average soft weight; for a hard clause a cap that keeps every score within
// 32 bits (no variable's clauses can then weigh 2^31 together).
extern int* clause_weight_limit;
constexpr int HARD_WEIGHT_STEP = 1;  // what a falsified hard clause gains per step

// Formulas of at least this many clauses outgrow the cache. A flip then
// asks for the records it will touch ahead of time, and meets the
// neighbours of the flipped variable by walking its clauses, whose records
// it has just read; smaller formulas keep neighbour lists, which visit each
// neighbour once.
constexpr int LARGE_FORMULA_CLAUSES = 1 << 15;
// The clause count from which init takes a formula as large:
// LARGE_FORMULA_CLAUSES, lowered only by tests, so that the large-formula
// variants of the flip and of the smoothing run on small formulas.
extern int large_formula_clauses;
// Set by init: num_clauses >= large_formula_clauses. Read by every flip and
// smoothing, so decided once per try.
extern bool large_formula;
// Set by init: whether flips walk the clauses for the neighbours (large
// formulas, and any whose neighbour lists would be long) rather than
// walking var_neighbor.
extern bool flip_walks_clauses;

// Puts the state that lives for the whole process back to its start values:
// ave_weight 1, delta_total_weight 0.
void reset_search_process_state();

// Starts a try: neighbour lists, a random assignment (one draw per variable
// in ascending order), and every count, score and stack from scratch.
void init();

// Releases the search tables.
void free_search_state();

}  // namespace minfalse
