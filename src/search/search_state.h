// The engine's header: one search over one formula, everything the local
// search keeps about the current assignment, its weights, its stacks, its
// random sequence and its best record. Callers that run searches use
// search.h; this header is for the engine's files and its tests. A search_state reads its formula and changes nothing outside
// itself, so several states (of one formula or of several) can live in one
// process and run in turns. Tables are indexed by variable (entry 0 holds
// none) or by clause, sized to the instance by init. After init and after
// every flip:
//  - sat_count, true_var_xor, unsat_app_count and the two falsified stacks
//    agree with cur_soln;
//  - dscore(v) is the weight of the falsified clauses containing v minus the
//    weight of the clauses whose only true literal is v's;
//  - every goodvar_stack member had dscore > 0 and conf_change 1 when pushed,
//    and right after a flip every member has dscore > 0.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "formula/formula.h"
#include "search/events.h"
#include "search/rng.h"
#include "search/weighting.h"

namespace minfalse {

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

// unsat_app_count(v): reads, assigns and steps the count part of v's word.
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
// conf_change(v) and already_in_goodvar_stack(v): 0 or 1, one bit of v's word.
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

// The instantiations of the flip, the choice and the search loop by the
// formula's weights (the WEIGHTED parameter): a CNF formula's, and a
// weighted formula's with its given weights in 32 or in 64 bits
// (formula::soft_weight32 or soft_weight64).
constexpr int UNWEIGHTED = 0;
constexpr int WEIGHTS_32 = 1;
constexpr int WEIGHTS_64 = 2;

// An entry of the goodvar heap (goodvar.cpp).
struct heap_entry;

// goodvar_stack up to this size is swept whole after each flip.
constexpr int GOODVAR_SWEEP_LIMIT = 16;

// opt_soft_cost before any record: above every soft cost (a formula's soft
// weights add up to less than 2^63).
constexpr uint64_t NO_SOFT_COST = uint64_t{1} << 63;

// The state's fields are open: the engine's tests check each of them against
// a recomputation from scratch. Callers that run searches use the part
// marked as the interface.
struct search_state {
    explicit search_state(const formula& formula) : f(formula) {}
    ~search_state() { release(); }
    search_state(const search_state&) = delete;
    search_state& operator=(const search_state&) = delete;

    // ---- The interface ----

    // Before the first try of a run: the random sequence seeded, no best
    // recorded yet, and the weighting state that lives from try to try at
    // its start.
    void begin_search_run(uint32_t seed);

    // Starts a try: a random assignment (one draw per variable in ascending
    // order), and every count, score and stack from scratch. The tables are
    // made, or remade when the formula's size has changed.
    void init();

    // Starts a try from the given assignment (entry v for variable v, 0 or
    // 1) instead of random draws; everything else as init.
    void init_from(const int* values);

    // Starts a try of a weighted formula from an assignment that satisfies
    // every hard clause (a SAT solver's model): as init_from, but each hard
    // clause starts at the weight an average soft clause can reach (the
    // mean of the soft clauses' limits) instead of 1. From weights of 1 the
    // search gives up hard clauses at once for the soft ones a flip
    // satisfies, and where it cannot satisfy the hard part by itself it
    // never gets back to a feasible assignment better than its start.
    void init_from_feasible(const int* values);

    // One try, after init: records every new best and reports it to events,
    // until every non-empty clause is satisfied or events.checkpoint says to
    // stop. A raised stop flag cuts the running block of flips short (the
    // flag is read between flips) and goes to the checkpoint at once.
    void local_search(search_events& events, const volatile sig_atomic_t& stop);

    // True when every falsified clause is empty: no flip can lower the cost,
    // so the current assignment is optimal and the search is over.
    bool search_is_final() const { return unsat_stack_fill_pointer == f.num_empty_clauses; }

    // The cost of the current assignment: falsified clauses, or for a
    // weighted formula the falsified soft weight (hard_unsat_count tells
    // feasibility).
    int64_t current_cost() const;

    // The assignment of the last record (entry v for variable v).
    const int* best_assignment() const { return best_soln; }

    // Releases the search tables (the destructor does too).
    void release();

    // ---- The engine ----

    // Flips v and repairs every count, score, stack and flag; WEIGHTED also
    // keeps the cost of a weighted formula (hard_unsat_count,
    // soft_unsat_cost).
    template <int WEIGHTED>
    void flip_as(int flipvar) {
        if (large_formula) {
            if (goodvar_tracking())
                flip_with<true, true, WEIGHTED>(flipvar);
            else
                flip_with<false, true, WEIGHTED>(flipvar);
        } else {
            if (goodvar_tracking())
                flip_with<true, false, WEIGHTED>(flipvar);
            else
                flip_with<false, false, WEIGHTED>(flipvar);
        }
    }
    void flip(int flipvar) { flip_as<UNWEIGHTED>(flipvar); }

    // The next variable to flip: greedy over goodvar_stack, else the
    // aspiration rule over unsatvar_stack, else a weight update and a random
    // walk. Needs !search_is_final(); asked anyway, it gives 0 (asserted in
    // debug builds).
    template <int WEIGHTED>
    int pick_var_as() {
        if (goodvar_stack_fill_pointer > 0) return goodvar_best();
        return pick_beyond_greedy<WEIGHTED>();
    }
    int pick_var() { return pick_var_as<UNWEIGHTED>(); }

    void update_clause_weights();
    void smooth_clause_weights();
    // The weight update of a weighted formula: a falsified clause gains 1
    // while below its limit (clause_weight_limit of the formula).
    void update_weighted_clause_weights();

    // Puts the state that lives from try to try back to its start values:
    // ave_weight 1, delta_total_weight 0.
    void reset_search_process_state();

    // The fields of var_states and clause_states under their own names:
    // dscore(v), conf_change(v), sat_count(c) and so on read and write the
    // record of variable v or clause c.
    int& dscore(std::ptrdiff_t v) const { return var_states[v].score; }
    unsat_app_ref unsat_app_count(std::ptrdiff_t v) const { return unsat_app_ref{var_states[v]}; }
    flag_ref<CONF_CHANGE_BIT> conf_change(std::ptrdiff_t v) const { return {var_states[v]}; }
    flag_ref<IN_GOODVAR_BIT> already_in_goodvar_stack(std::ptrdiff_t v) const { return {var_states[v]}; }
    int& sat_count(std::ptrdiff_t c) const { return clause_states[c].sat_count; }
    int& clause_weight(std::ptrdiff_t c) const { return clause_states[c].weight; }
    int& true_var_xor(std::ptrdiff_t c) const { return clause_states[c].true_var_xor; }
    // The variable of the only true literal, read while sat_count(c) is 1.
    int sat_var(std::ptrdiff_t c) const { return clause_states[c].true_var_xor; }

    // ---- What the state holds ----

    const formula& f;
    rng generator;  // every random draw of the search

    // The formula's tables a flip, the weight update and the walk read, as
    // init finds them: one load from the state each, where going through f
    // would take two in the hot loops.
    const int* var_lit_count = nullptr;
    var_occurrence* const* var_lit = nullptr;
    const var_occurrence* occ_slots = nullptr;
    int* const* var_neighbor = nullptr;
    const int* var_neighbor_count = nullptr;
    // The formula's given weights, one of the two tables (formula.h).
    const int32_t* given32 = nullptr;
    const int64_t* given64 = nullptr;
    template <int WEIGHTED>
    int64_t given_as(std::ptrdiff_t c) const {
        if constexpr (WEIGHTED == WEIGHTS_64)
            return given64[c];
        else
            return given32[c];
    }
    // Outside the flips, where one test costs nothing.
    int64_t given_weight(std::ptrdiff_t c) const { return given32 != nullptr ? given32[c] : given64[c]; }
    const int* clause_weight_limit = nullptr;
    const var_occurrence* occ_slot(int v) const { return occ_slots + static_cast<std::ptrdiff_t>(v) * OCC_SLOT_SIZE; }

    // Per variable.
    int* cur_soln = nullptr;
    int* best_soln = nullptr;
    uint64_t* time_stamp = nullptr;
    var_state* var_states = nullptr;
    // The place in unsatvar_stack; read only when a variable joins or leaves
    // the stack.
    int* index_in_unsatvar_stack = nullptr;

    // Per clause.
    clause_state* clause_states = nullptr;
    int* index_in_unsat_stack = nullptr;

    // Indexed stacks: push order, changed only by swap-with-last removal.
    int* unsat_stack = nullptr;  // falsified clauses
    int unsat_stack_fill_pointer = 0;
    int* unsatvar_stack = nullptr;  // variables of falsified clauses
    int unsatvar_stack_fill_pointer = 0;
    int* goodvar_stack = nullptr;  // candidates of the greedy choice
    int goodvar_stack_fill_pointer = 0;

    // Clause weighting.
    //
    // The weights stay within 32 bits however long the search runs: in a
    // CNF formula the smoothing pulls them back whenever the average passes
    // threshold, so the total never exceeds about 302 * num_clauses, and one
    // clause, gaining at most 2 * num_clauses between two smoothings, stays
    // below about 2.9 * num_clauses + 300 (1.2e8 at the clause capacity); a
    // longer time limit changes neither bound. A weighted formula's update
    // has no smoothing and stops each clause at its limit instead. (Those
    // figures are for the default weighting; weighting.h bounds the
    // tunable one so that the weights stay within 32 bits.) init sets
    // threshold, p_scale, q_scale and scale_ave from weighting (below).
    int ave_weight = 1;          // survives init
    int delta_total_weight = 0;  // survives init
    int threshold = 300;
    float p_scale = 0.3f;
    float q_scale = 0.7f;
    int scale_ave = 210;

    // Weighted formulas only (formula_weighted): the cost of the current
    // assignment, kept by every flip.
    int hard_unsat_count = 0;      // falsified hard clauses
    int64_t soft_unsat_cost = 0;  // given weight of the falsified soft clauses

    // The clause count from which init takes a formula as large:
    // LARGE_FORMULA_CLAUSES, lowered only by tests, so that the
    // large-formula variants of the flip and of the smoothing run on small
    // formulas.
    int large_formula_clauses = LARGE_FORMULA_CLAUSES;
    // Set by init: num_clauses >= large_formula_clauses. A large formula's
    // flip asks for the records it will touch ahead of time. Read by every
    // flip and smoothing, so decided once per try.
    bool large_formula = false;
    // Set by init: whether flips walk the clauses for the neighbours (large
    // formulas, and any without neighbour lists) rather than walking
    // var_neighbor.
    bool flip_walks_clauses = true;

    // Entries the tables hold; they survive from try to try (best_soln must).
    size_t var_entries = 0;
    size_t clause_entries = 0;

    // The upkeep of goodvar_stack (goodvar.h).
    int* index_in_goodvar_stack = nullptr;  // position of each member
    // Variables whose score a flip lowered; the flip's cleaning looks only
    // at them. Room for every score a flip can lower, so no bound check.
    int* goodvar_lowered = nullptr;
    int goodvar_lowered_count = 0;
    size_t goodvar_lowered_room = 0;
    // Set when something other than a flip changed scores wholesale
    // (smoothing): the next cleaning must sweep the whole stack.
    bool goodvar_sweep_needed = false;
    // True while the heap is kept; only then do score changes cost anything.
    bool goodvar_heap_on = false;
    // The variable flipped last: its stamp is raised after the flip, so the
    // heap moves it before the next choice.
    int goodvar_last_flipped = 0;
    int* heap = nullptr;              // members, best first
    heap_entry* heap_keys = nullptr;  // the keys of heap[i] at i
    // heap_keys sits 3 entries past a line boundary of this allocation,
    // which puts every group of four children on a line of its own.
    heap_entry* heap_keys_block = nullptr;
    int* heap_pos = nullptr;  // position of each member in heap
    int heap_size = 0;
    size_t goodvar_entries = 0;

    // The aspiration rule's candidates (aspiration.h).
    int* aspiration_candidates = nullptr;
    int aspiration_candidate_count = 0;
    size_t aspiration_entries = 0;
    bool aspiration_rescan_needed = true;

    // The search loop (local_search.cpp).
    uint64_t step = 0;                       // flips in this try; the stamp of each flip
    int opt_unsat_clause_count = 0;          // best cost recorded in this run
    bool is_opt_unsat_clause_first_assigned = true;  // until the first record
    // Weighted formulas: the soft weight falsified by the best recorded
    // (every hard clause satisfied), NO_SOFT_COST before any. Unsigned, so
    // that "none" lies above every cost a formula can have, 2^63 - 1
    // included.
    uint64_t opt_soft_cost = NO_SOFT_COST;
    // best_soln differs from cur_soln only in the variables flipped since
    // the last record, so a record copies just those (a descent records
    // after nearly every flip); when they overflow the journal, and at the
    // start of a try, it copies the whole assignment. Room for a quarter of
    // the variables: past that a whole copy costs at most four element
    // copies per flip. Obtained uninitialised, so that pages the journal
    // never reaches take no memory.
    std::unique_ptr<int[]> flipped_since_best;
    size_t flipped_room = 0;
    size_t flipped_count = 0;
    bool copy_whole_best = true;
    uint64_t last_record_step = 0;

    // The weighting's constants as set (weighting.h), read by init only:
    // kept after the fields that the flips read, whose places they leave
    // as they were.
    walk_weighting weighting;
    // A weighted formula whose soft limit scale is not the readers': the
    // limits at the search's own scale, where clause_weight_limit then
    // points (the formula's are for every search that reads it).
    int* own_weight_limits = nullptr;
    size_t own_weight_limit_entries = 0;

    // ---- Inside the engine ----

    // search_state.cpp
    void init_with(const int* values);  // null: random draws
    void allocate_search_state(size_t vars, size_t clauses);
    void init_weighted();
    // Empties goodvar_stack and the aspiration list and refills them from
    // the scores.
    void refill_choice_lists();
    // The hard clauses' starting weight in init_from_feasible, at most
    // their cap; 1 without soft clauses.
    int feasible_start_hard_weight() const;

    // flip.cpp
    void push_unsat_clause(int c);
    void remove_unsat_clause(int c);
    void push_unsat_var_if(int v, int joins);
    void remove_unsat_var(int v);
    template <int WEIGHTED>
    void cost_changes(int c, int sign);
    template <bool TRACK, int WEIGHTED>
    void clause_becomes_sat(int c, const clause_state& cs);
    template <bool TRACK, int WEIGHTED>
    void clause_becomes_unsat(int c, const clause_state& cs);
    template <bool TRACK, int WEIGHTED>
    void walk_held(const int* held, int count);
    template <bool TRACK, bool LARGE, int WEIGHTED>
    void flip_with(int flipvar);

    // weights.cpp
    template <bool DELAYED>
    void smooth_with();

    // pick.cpp
    template <int WEIGHTED>
    int pick_beyond_greedy();

    // local_search.cpp
    uint64_t weighted_stagnation_limit() const;
    template <int WEIGHTED>
    bool improves() const;
    template <int WEIGHTED>
    void record_new_best(search_events& events);
    template <int WEIGHTED>
    void pick_flip_and_stamp();
    template <int WEIGHTED>
    void search_try(search_events& events, const volatile sig_atomic_t& stop);

    // goodvar.h, goodvar.cpp: goodvar_stack upkeep (the inline ones are
    // described where they are defined).
    // Sizes the tables; called by init, which then pushes the first
    // members. lowered_entries bounds the scores one flip can lower.
    void goodvar_reset(size_t entries, size_t lowered_entries);
    void goodvar_release();
    void goodvar_heap_insert(int v);
    bool scores_better(int v, int best) const;
    void goodvar_push(int v);
    void expect_choice(int v) const;
    void goodvar_heap_fix(int v);
    void goodvar_score_changed(int v);
    // Whether the coming flip tracks its lowered scores: the stack is large,
    // the heap is on, and no wholesale change asks for a sweep.
    bool goodvar_tracking() const {
        return goodvar_heap_on || (goodvar_stack_fill_pointer > GOODVAR_SWEEP_LIMIT && !goodvar_sweep_needed);
    }
    void goodvar_lowered_by_flip(int v);
    // Removes every member with dscore <= 0, in the order of a top-down
    // sweep, looking only at goodvar_lowered (or sweeping when asked to).
    void goodvar_clean();
    // The top-down sweep over the whole stack; the heap is rebuilt when next
    // needed.
    void goodvar_sweep();
    void goodvar_plain_sweep();
    // Once a flip's cleaning is done, the stack's best member is the next
    // choice unless a neighbour's new score beats it: what its flip reads
    // first is asked for then, on formulas that outgrow the cache.
    void goodvar_expect_top() const;
    // The greedy rule over a non-empty stack.
    int goodvar_best();
    // Scores changed wholesale: the heap is rebuilt when next needed.
    void goodvar_scores_invalidated();
    heap_entry keys_of(int v) const;
    void place(int i, int v, const heap_entry& keys);
    void sift_up(int i);
    void sift_down(int i);
    void fix_at(int i);
    bool in_heap(int v) const;
    void heap_erase(int v);
    void refresh_positions();
    void build_heap();
    void remove_at(int index);
    int scan_best() const;

    // aspiration.h, aspiration.cpp: the aspiration rule's candidates.
    void aspiration_offer(int v, var_state& vs, int bar);
    void aspiration_score_raised(int v);
    // Scores changed wholesale (a try starts, or a smoothing): the next
    // question scans unsatvar_stack whole and refills the candidates.
    void aspiration_rescan() { aspiration_rescan_needed = true; }
    bool aspiration_rescan_pending() const { return aspiration_rescan_needed; }
    // The variable the aspiration rule picks, or 0 when none qualifies.
    int aspiration_best();
    // Sizes the list for a try (flags are cleared by init) and asks for a
    // rescan.
    void aspiration_reset(size_t entries);
    void aspiration_release();
    bool aspiration_qualifies(int v) const;
    bool aspiration_better(int v, int best) const;
};

}  // namespace minfalse
