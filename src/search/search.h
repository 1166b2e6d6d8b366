// The local search: flip, variable choice, clause weights and the search
// loop of one try. All of it works on the tables of search_state.h.
#pragma once

#include <cstdint>

namespace minfalse {

constexpr int CUTOFF_TIME = 296;          // CPU seconds at which the search ends
constexpr int PRINT_START_TIME = 240;     // CPU seconds from which every new best is written whole
constexpr int TIME_CHECK_INTERVAL = 10000;  // flips between two budget checks
constexpr uint64_t STEP_CAP = 9223372036854775805ULL;

extern uint64_t step;                // flips in this try; the stamp of each flip
extern int opt_unsat_clause_count;   // best cost recorded in this process
extern double opt_time;              // CPU seconds at the last record
extern int is_opt_unsat_clause_first_assigned;  // 1 until the first record
extern uint64_t step_cap;            // STEP_CAP; lowered only by tests

// Flips v and repairs every count, score, stack and flag.
void flip(int flipvar);

// The next variable to flip: greedy over goodvar_stack, else the aspiration
// rule over unsatvar_stack, else a weight update and a random walk.
// Needs !search_is_final(); asked anyway, it gives 0 (asserted in debug
// builds).
int pick_var();

void update_clause_weights();
void smooth_clause_weights();

// True when every falsified clause is empty: no flip can lower the cost, so
// the current assignment is optimal and the search is over.
bool search_is_final();

// One try, after init: records and reports every new best until every
// non-empty clause is satisfied, the CPU budget is spent, or the step cap.
void local_search();

}  // namespace minfalse
