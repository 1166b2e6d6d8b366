#include <cstring>
#include <memory>

#include "driver/cpu_time.h"
#include "driver/output.h"
#include "driver/report.h"
#include "driver/stop.h"
#include "formula/formula.h"
#include "search/search.h"
#include "search/search_state.h"

namespace minfalse {

uint64_t step = 0;
int opt_unsat_clause_count = 0;
double opt_time = 0.0;
int is_opt_unsat_clause_first_assigned = 1;
uint64_t step_cap = STEP_CAP;

bool search_is_final() { return unsat_stack_fill_pointer == num_empty_clauses; }

namespace {

// best_soln differs from cur_soln only in the variables flipped since the
// last record, so a record copies just those (a descent records after nearly
// every flip); when they overflow the journal, and at the start of a try, it
// copies the whole assignment.
// Room for a quarter of the variables: past that a whole copy costs at most
// four element copies per flip. Obtained uninitialised, so that pages the
// journal never reaches take no memory.
std::unique_ptr<int[]> flipped_since_best;
size_t flipped_room = 0;
size_t flipped_count = 0;
bool copy_whole_best = true;

void record_new_best() {
    opt_unsat_clause_count = unsat_stack_fill_pointer;
    is_opt_unsat_clause_first_assigned = 0;
    print_cost_line(opt_unsat_clause_count);
    opt_time = elapsed_cpu_seconds();
    if (copy_whole_best) {
        if (num_vars > 0) std::memcpy(best_soln + 1, cur_soln + 1, static_cast<size_t>(num_vars) * sizeof(int));
    } else {
        for (size_t i = 0; i < flipped_count; ++i) best_soln[flipped_since_best[i]] = cur_soln[flipped_since_best[i]];
    }
    copy_whole_best = false;
    flipped_count = 0;
}

inline void pick_flip_and_stamp() {
    int v = pick_var();
    flip(v);
    time_stamp[v] = step;
    ++step;
    if (flipped_count < flipped_room)
        flipped_since_best[flipped_count++] = v;
    else
        copy_whole_best = true;
}

}  // namespace

void local_search() {
    size_t room = num_vars > 0 ? static_cast<size_t>(num_vars) / 4 + 16 : 0;
    if (room != flipped_room) {
        flipped_since_best.reset(new int[room]);
        flipped_room = room;
    }
    flipped_count = 0;
    copy_whole_best = true;  // init drew a new assignment
    if (is_opt_unsat_clause_first_assigned == 1 || unsat_stack_fill_pointer < opt_unsat_clause_count)
        record_new_best();
    if (search_is_final()) {
        print_solution();
        return;
    }

    // First phase: only costs are written, and an assignment only when it
    // leaves nothing to improve.
    // A stop signal also cuts a block short: while the cost falls, every
    // step records a new best and writes an o line (in the second phase a
    // v line too), and on millions of variables a block can last seconds.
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

}  // namespace minfalse
