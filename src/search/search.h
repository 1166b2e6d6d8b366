// The local search: flip, variable choice, clause weights and the search
// loop of one try. All of it works on the tables of search_state.h.
#pragma once

#include <csignal>
#include <cstdint>

#include "search/events.h"

namespace minfalse {

constexpr int TIME_CHECK_INTERVAL = 10000;  // flips between two checkpoints

extern uint64_t step;                // flips in this try; the stamp of each flip
extern int opt_unsat_clause_count;   // best cost recorded in this run
extern int is_opt_unsat_clause_first_assigned;  // 1 until the first record
// Weighted formulas: the soft weight falsified by the best recorded (every
// hard clause satisfied), INT64_MAX before any.
extern int64_t opt_soft_cost;

// Flips v and repairs every count, score, stack and flag; WEIGHTED also
// keeps the cost of a weighted formula (hard_unsat_count, soft_unsat_cost).
template <bool WEIGHTED>
void flip_as(int flipvar);
inline void flip(int flipvar) { flip_as<false>(flipvar); }

// The next variable to flip: greedy over goodvar_stack, else the aspiration
// rule over unsatvar_stack, else a weight update and a random walk.
// Needs !search_is_final(); asked anyway, it gives 0 (asserted in debug
// builds).
template <bool WEIGHTED>
int pick_var_as();
inline int pick_var() { return pick_var_as<false>(); }

void update_clause_weights();
void smooth_clause_weights();
// The weight update of a weighted formula: a falsified hard clause gains
// HARD_WEIGHT_STEP (up to its cap), a falsified soft clause gains 1 while
// below its limit (clause_weight_limit).
void update_weighted_clause_weights();

// True when every falsified clause is empty: no flip can lower the cost, so
// the current assignment is optimal and the search is over.
bool search_is_final();

// Before the first try of a run: no best recorded yet, and the weighting
// state that lives from try to try at its start.
void begin_search_run();

// One try, after init: records every new best and reports it to events,
// until every non-empty clause is satisfied or events.checkpoint says to
// stop. A raised stop flag cuts the running block of flips short (the flag
// is read between flips) and goes to the checkpoint at once.
void local_search(search_events& events, const volatile sig_atomic_t& stop);

// The cost of the current assignment: falsified clauses, or for a weighted
// formula the falsified soft weight (hard_unsat_count tells feasibility).
int64_t current_cost();

// The assignment of the last record (entry v for variable v).
const int* best_assignment();

}  // namespace minfalse
