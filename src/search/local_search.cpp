#include <algorithm>
#include <cstring>
#include <memory>

#include "formula/formula.h"
#include "search/search_state.h"

namespace minfalse {

// A weighted try that has not improved on the run's best for this many
// flips (weighting.restart_flips, or twenty per variable if more) ends, and
// the next try starts from a new random assignment with fresh weights: on
// weighted formulas the search tends to settle in one region, and its
// weights, which only grow, keep it there.
uint64_t search_state::weighted_stagnation_limit() const {
    return std::max<uint64_t>(weighting.restart_flips, 20 * static_cast<uint64_t>(std::max(f.num_vars, 0)));
}

// Whether the current assignment beats the best recorded: fewer falsified
// clauses, or for a weighted formula every hard clause satisfied and less
// soft weight falsified.
template <int WEIGHTED>
inline bool search_state::improves() const {
    if (WEIGHTED) return hard_unsat_count == 0 && static_cast<uint64_t>(soft_unsat_cost) < opt_soft_cost;
    return unsat_stack_fill_pointer < opt_unsat_clause_count;
}

// Records the current assignment as the new best and reports it. Reaching
// a final state is always a record: the best so far was worse, or the try
// would have ended on it.
template <int WEIGHTED>
void search_state::record_new_best(search_events& events) {
    opt_unsat_clause_count = unsat_stack_fill_pointer;
    is_opt_unsat_clause_first_assigned = false;
    if (WEIGHTED) opt_soft_cost = static_cast<uint64_t>(soft_unsat_cost);
    if (copy_whole_best) {
        if (f.num_vars > 0) std::memcpy(best_soln + 1, cur_soln + 1, static_cast<size_t>(f.num_vars) * sizeof(int));
    } else {
        for (size_t i = 0; i < flipped_count; ++i) best_soln[flipped_since_best[i]] = cur_soln[flipped_since_best[i]];
    }
    copy_whole_best = false;
    flipped_count = 0;
    last_record_step = step;
    events.new_best(WEIGHTED ? static_cast<int64_t>(opt_soft_cost) + f.fixed_soft_cost : opt_unsat_clause_count,
                    search_is_final());
}

template <int WEIGHTED>
inline void search_state::pick_flip_and_stamp() {
    int v = pick_var_as<WEIGHTED>();
    flip_as<WEIGHTED>(v);
    time_stamp[v] = step;
    ++step;
    if (flipped_count < flipped_room)
        flipped_since_best[flipped_count++] = v;
    else
        copy_whole_best = true;
}

template <int WEIGHTED>
void search_state::search_try(search_events& events, const volatile sig_atomic_t& stop) {
    size_t room = f.num_vars > 0 ? static_cast<size_t>(f.num_vars) / 4 + 16 : 0;
    if (room != flipped_room) {
        flipped_since_best.reset(new int[room]);
        flipped_room = room;
    }
    flipped_count = 0;
    copy_whole_best = true;  // init drew a new assignment
    // A weighted run counts the flips of all its tries, so the try's count
    // starts before its first record; an unweighted one shows the count of
    // the last try that flipped, which a try ending at its first record
    // leaves as it was.
    if (WEIGHTED) step = 0;
    if ((!WEIGHTED && is_opt_unsat_clause_first_assigned) || improves<WEIGHTED>()) record_new_best<WEIGHTED>(events);
    if (search_is_final()) return;

    // Blocks of flips, each followed by a checkpoint. The test for a new
    // best looks at the state the previous flip left, so the state of the
    // last flip before a checkpoint that ends the try is never looked at.
    // A stop request also cuts a block short: while the cost falls, every
    // step records a new best and writes a line, and on millions of
    // variables a block can last seconds.
    step = 0;
    last_record_step = 0;
    const uint64_t stagnation = WEIGHTED ? weighted_stagnation_limit() : 0;
    do {
        for (int k = 0; k < TIME_CHECK_INTERVAL && stop == 0; ++k) {
            if (improves<WEIGHTED>()) {
                record_new_best<WEIGHTED>(events);
                if (search_is_final()) return;
            }
            pick_flip_and_stamp<WEIGHTED>();
        }
    } while (events.checkpoint(step) && !(WEIGHTED && step - last_record_step > stagnation));
}

void search_state::local_search(search_events& events, const volatile sig_atomic_t& stop) {
    if (!f.formula_weighted)
        search_try<UNWEIGHTED>(events, stop);
    else if (given32 != nullptr)
        search_try<WEIGHTS_32>(events, stop);
    else
        search_try<WEIGHTS_64>(events, stop);
}

int64_t search_state::current_cost() const { return f.formula_weighted ? soft_unsat_cost + f.fixed_soft_cost : unsat_stack_fill_pointer; }

}  // namespace minfalse
