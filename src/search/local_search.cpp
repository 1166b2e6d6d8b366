#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/cpu_time.h"
#include "driver/output.h"
#include "driver/report.h"
#include "driver/stop.h"
#include "formula/formula.h"
#include "search/search.h"
#include "search/search_state.h"

uint64_t step = 0;
int opt_unsat_clause_count = 0;
double opt_time = 0.0;
int is_opt_unsat_clause_first_assigned = 1;
uint64_t step_cap = STEP_CAP;

bool search_is_final() { return unsat_stack_fill_pointer == num_empty_clauses; }

namespace {

// The variables flipped since best_soln last matched cur_soln. While the
// cost falls every step records a new best, and copying the whole assignment
// each time would cost a million stores per flip on a million variables;
// replaying the flips since the last record gives the same best_soln. When
// more flips pile up than the trail holds, the next record copies it all,
// which then costs less than a few stores per flip in between.
std::vector<int> flip_trail;
size_t trail_length = 0;
bool trail_overflowed = true;  // best_soln must be copied whole

void record_new_best() {
    opt_unsat_clause_count = unsat_stack_fill_pointer;
    is_opt_unsat_clause_first_assigned = 0;
    print_cost_line(opt_unsat_clause_count);
    opt_time = elapsed_cpu_seconds();
    if (trail_overflowed) {
        if (num_vars > 0) std::memcpy(best_soln + 1, cur_soln + 1, static_cast<size_t>(num_vars) * sizeof(int));
    } else {
        for (size_t i = 0; i < trail_length; ++i) best_soln[flip_trail[i]] = cur_soln[flip_trail[i]];
    }
    trail_length = 0;
    trail_overflowed = false;
}

inline void pick_flip_and_stamp() {
    int v = pick_var();
    flip(v);
    time_stamp[v] = step;
    ++step;
    if (trail_length < flip_trail.size())
        flip_trail[trail_length++] = v;
    else
        trail_overflowed = true;
}

}  // namespace

void local_search() {
    // A new try starts from an assignment that no flip produced.
    flip_trail.resize(static_cast<size_t>(std::max(num_vars, 0)) / 4 + 64);
    trail_length = 0;
    trail_overflowed = true;
    if (is_opt_unsat_clause_first_assigned == 1 || unsat_stack_fill_pointer < opt_unsat_clause_count)
        record_new_best();
    if (search_is_final()) {
        print_solution();
        return;
    }

    // First phase: only costs are written, and an assignment only when it
    // leaves nothing to improve.
    // A stop signal also cuts a block short: while the cost falls, every
    // step records a new best (a copy of the whole assignment, an o line),
    // and on millions of variables a block then lasts tens of seconds.
    step = 0;
    for (;;) {
        for (int k = 0; k < TIME_CHECK_INTERVAL && !stop_requested(); ++k) {
            if (unsat_stack_fill_pointer < opt_unsat_clause_count) {
                record_new_best();
                if (search_is_final()) {
                    print_solution();
                    return;
                }
            }
            pick_flip_and_stamp();
        }
        stop_if_output_closed();
        int64_t seconds = elapsed_whole_cpu_seconds();
        if (seconds >= CUTOFF_TIME || stop_requested()) return;
        if (seconds >= PRINT_START_TIME) break;
        if (step > step_cap) break;
    }

    // Second phase: the best so far is written now, and every later best at
    // once, so the last v line is always the best recorded.
    print_solution();
    for (;;) {
        if (step > step_cap) return;
        for (int k = 0; k < TIME_CHECK_INTERVAL && !stop_requested(); ++k) {
            if (unsat_stack_fill_pointer < opt_unsat_clause_count) {
                record_new_best();
                print_solution();
                if (search_is_final()) return;
            }
            pick_flip_and_stamp();
        }
        stop_if_output_closed();
        if (elapsed_whole_cpu_seconds() >= CUTOFF_TIME || stop_requested()) return;
    }
}
