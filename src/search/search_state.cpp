#include "search/search_state.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "formula/formula.h"
#include "util/memory.h"
#include "search/aspiration.h"
#include "search/goodvar.h"
#include "search/rng.h"

namespace minfalse {

void search_state::allocate_search_state(size_t vars, size_t clauses) {
    release();
    // Tables every try fills whole, or touches all over, are mapped for
    // 2 MB pages (which also aligns the records to their size); the stacks
    // come from the heap, where a stack that holds a few entries takes a
    // few 4 KB pages only.
    cur_soln = map_table<int>(vars);
    best_soln = map_table<int>(vars);
    time_stamp = map_table<uint64_t>(vars);
    var_states = map_table<var_state>(vars);
    index_in_unsatvar_stack = map_table<int>(vars);
    unsatvar_stack = alloc_table<int>(vars);
    goodvar_stack = alloc_table<int>(vars);
    clause_states = map_table<clause_state>(clauses);
    index_in_unsat_stack = map_table<int>(clauses);
    unsat_stack = alloc_table<int>(clauses);
    var_entries = vars;
    clause_entries = clauses;
}

void search_state::refill_choice_lists() {
    size_t vars = static_cast<size_t>(f.num_vars) + 1;
    goodvar_stack_fill_pointer = 0;
    // A flip lowers at most one score per literal of the clauses of the
    // flipped variable, and its own.
    size_t lowered = static_cast<size_t>(f.max_var_reach()) + 1;
    goodvar_reset(vars, lowered);
    aspiration_reset(vars);
    for (int v = 1; v <= f.num_vars; ++v) {
        if (dscore(v) > 0)
            goodvar_push(v);
        else
            already_in_goodvar_stack(v) = 0;
    }
}

// A weighted formula's cost of the initial assignment, and the start of its
// weight update.
void search_state::init_weighted() {
    hard_unsat_count = 0;
    soft_unsat_cost = 0;
    // Every try starts from weights of 1, so the average (the aspiration
    // rule's bar) starts there too.
    ave_weight = 1;
    delta_total_weight = 0;
    for (int i = 0; i < unsat_stack_fill_pointer; ++i) {
        int64_t given = given_weight(unsat_stack[i]);
        if (given == HARD_CLAUSE)
            ++hard_unsat_count;
        else
            soft_unsat_cost += given;
    }
}

void search_state::begin_search_run(uint32_t seed) {
    generator.seed(seed);
    is_opt_unsat_clause_first_assigned = true;
    opt_unsat_clause_count = 0;
    opt_soft_cost = NO_SOFT_COST;
    step = 0;
    reset_search_process_state();
}

void search_state::reset_search_process_state() {
    ave_weight = 1;
    delta_total_weight = 0;
}

void search_state::release() {
    for (int** table : {&cur_soln, &best_soln, &index_in_unsat_stack, &index_in_unsatvar_stack}) {
        release_table(*table);
        *table = nullptr;
    }
    for (int** stack : {&unsatvar_stack, &goodvar_stack, &unsat_stack}) {
        std::free(*stack);
        *stack = nullptr;
    }
    release_table(time_stamp);
    time_stamp = nullptr;
    release_table(clause_states);
    clause_states = nullptr;
    release_table(var_states);
    var_states = nullptr;
    release_table(own_weight_limits);
    own_weight_limits = nullptr;
    own_weight_limit_entries = 0;
    goodvar_release();
    aspiration_release();
    var_entries = 0;
    clause_entries = 0;
}

void search_state::init() { init_with(nullptr); }

void search_state::init_from(const int* values) { init_with(values); }

void search_state::init_with(const int* values) {
    size_t vars = f.num_vars > 0 ? static_cast<size_t>(f.num_vars) + 1 : 1;
    size_t clauses = f.num_clauses > 0 ? static_cast<size_t>(f.num_clauses) + 1 : 1;
    if (vars != var_entries || clauses != clause_entries) allocate_search_state(vars, clauses);
    var_lit_count = f.var_lit_count;
    var_lit = f.var_lit;
    occ_slots = f.occ_slots;
    var_neighbor = f.var_neighbor;
    var_neighbor_count = f.var_neighbor_count;
    given32 = f.soft_weight32;
    given64 = f.soft_weight64;
    clause_weight_limit = f.clause_weight_limit;
    if (f.formula_weighted && weighting.soft_limit_scale != SOFT_LIMIT_SCALE) {
        if (own_weight_limit_entries != clauses) {
            release_table(own_weight_limits);
            own_weight_limits = map_table<int>(clauses);
            own_weight_limit_entries = clauses;
        }
        weight_limits_at(f, weighting.soft_limit_scale, own_weight_limits);
        clause_weight_limit = own_weight_limits;
    }

    unsat_stack_fill_pointer = 0;
    unsatvar_stack_fill_pointer = 0;

    // The formula holds neighbour lists when they pay (formula.h).
    large_formula = f.num_clauses >= large_formula_clauses;
    flip_walks_clauses = large_formula || !f.has_neighbor_lists();

    // The assignment also goes to a byte per variable, for the clause pass
    // below: its random reads then stay within a quarter of the room.
    uint8_t* value = static_cast<uint8_t*>(checked_malloc(vars, 1));
    if (values == nullptr) {
        for (int v = 1; v <= f.num_vars; ++v) {
            int r = generator.next();
            time_stamp[v] = 0;
            var_states[v] = var_state{0, CONF_CHANGE_BIT};  // score 0, count 0
            cur_soln[v] = r & 1;
            value[v] = static_cast<uint8_t>(r & 1);
        }
    } else {
        // A given start draws nothing: the random sequence goes on where
        // the last try left it.
        for (int v = 1; v <= f.num_vars; ++v) {
            int bit = values[v] != 0 ? 1 : 0;
            time_stamp[v] = 0;
            var_states[v] = var_state{0, CONF_CHANGE_BIT};
            cur_soln[v] = bit;
            value[v] = static_cast<uint8_t>(bit);
        }
    }

    // One pass over the clauses in storage order sets their records, the
    // falsified stacks and every score: a falsified clause adds 1 to each of
    // its variables, a clause with one true literal takes 1 from that
    // literal's variable (a sum, so the order of the clauses does not
    // matter). Walking each variable's occurrences instead would miss the
    // cache on every clause of a large formula. Each record is written
    // whole, once.
    //
    // The variables' records are met at random: each change is made 64
    // changes after its clause is read, in the same order (the order in
    // which variables join unsatvar_stack). A change is the variable times
    // two, plus one for a variable of a falsified clause (score, count and
    // maybe the stack), zero for the only true literal's (its score). The
    // ring starts on entry 0, a scratch slot reset below.
    delay_ring<uint32_t, 64> changes_due;
    var_state* states = var_states;
    auto make_change = [&](uint32_t change) {
        int v = static_cast<int>(change >> 1);
        if (change & 1) {
            ++states[v].score;
            states[v].count_and_flags += UNSAT_APP_ONE;
            if (states[v].unsat_apps() == 1) {
                index_in_unsatvar_stack[v] = unsatvar_stack_fill_pointer;
                unsatvar_stack[unsatvar_stack_fill_pointer++] = v;
            }
        } else {
            --states[v].score;
        }
    };
    auto change_later = [&](int v, uint32_t falsified) {
        make_change(changes_due.swap((static_cast<uint32_t>(v) << 1) | falsified));
        __builtin_prefetch(&states[v], 1);
    };
    for (int c = 0; c < f.num_clauses; ++c) {
        const lit_occurrence* lits = f.clause_lit[c];
        int k = f.clause_lit_count[c];
        clause_state state{};
        state.weight = 1;
        state.lit_count = k;
        if (k > INLINE_VARS) state.lits = lits;
        for (int j = 0; j < k; ++j) {
            // Without a branch: whether a literal is true is a coin toss.
            int v = lits[j].var_index;
            if (k <= INLINE_VARS) state.vars[j] = v;
            int is_true = value[v] == lits[j].is_positive ? -1 : 0;
            state.sat_count -= is_true;
            state.true_var_xor ^= v & is_true;
        }
        clause_states[c] = state;
        if (state.sat_count == 0) {
            index_in_unsat_stack[c] = unsat_stack_fill_pointer;
            unsat_stack[unsat_stack_fill_pointer++] = c;
            for (int j = 0; j < k; ++j) change_later(lits[j].var_index, 1);
        } else if (state.sat_count == 1) {
            change_later(state.true_var_xor, 0);
        }
    }
    changes_due.drain(make_change);

    std::free(value);

    refill_choice_lists();

    if (f.formula_weighted) init_weighted();

    time_stamp[0] = 0;
    var_states[0] = var_state{};  // entry 0 stands for no variable: score 0, never a member
    // 300 thousandths make exactly 0.3f, and 700 exactly 0.7f: the single
    // precision divisions round as the literals do.
    threshold = weighting.smooth_threshold;
    p_scale = static_cast<float>(weighting.smooth_keep_thousandths) / 1000.0f;
    q_scale = static_cast<float>(1000 - weighting.smooth_keep_thousandths) / 1000.0f;
    scale_ave = static_cast<int>(static_cast<float>(threshold + 1) * q_scale);
}

}  // namespace minfalse
