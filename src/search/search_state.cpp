#include "search/search_state.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "formula/formula.h"
#include "formula/memory.h"
#include "search/aspiration.h"
#include "search/goodvar.h"
#include "search/rng.h"

int* cur_soln = nullptr;
int* best_soln = nullptr;
uint64_t* time_stamp = nullptr;
var_state* var_states = nullptr;

clause_state* clause_states = nullptr;
namespace {
void* clause_states_block = nullptr;  // what was allocated; clause_states is aligned inside it
}
int* index_in_unsat_stack = nullptr;

int* unsat_stack = nullptr;
int unsat_stack_fill_pointer = 0;
int* unsatvar_stack = nullptr;
int unsatvar_stack_fill_pointer = 0;
int* goodvar_stack = nullptr;
int goodvar_stack_fill_pointer = 0;

int ave_weight = 1;
int delta_total_weight = 0;
int threshold = 300;
float p_scale = 0.3f;
float q_scale = 0.7f;
int scale_ave = 210;

namespace {

// Entries the tables hold; they survive from try to try (best_soln must).
size_t var_entries = 0;
size_t clause_entries = 0;

void allocate_search_state(size_t vars, size_t clauses) {
    free_search_state();
    cur_soln = alloc_table<int>(vars);
    best_soln = alloc_table<int>(vars);
    time_stamp = alloc_table<uint64_t>(vars);
    var_states = alloc_table<var_state>(vars);
    unsatvar_stack = alloc_table<int>(vars);
    goodvar_stack = alloc_table<int>(vars);
    // One spare record leaves room to align the table to its record size.
    clause_states_block = checked_calloc(clauses + 1, sizeof(clause_state));
    uintptr_t at = reinterpret_cast<uintptr_t>(clause_states_block);
    at = (at + alignof(clause_state) - 1) & ~static_cast<uintptr_t>(alignof(clause_state) - 1);
    clause_states = reinterpret_cast<clause_state*>(at);
    index_in_unsat_stack = alloc_table<int>(clauses);
    unsat_stack = alloc_table<int>(clauses);
    var_entries = vars;
    clause_entries = clauses;
}

}  // namespace

void reset_search_process_state() {
    ave_weight = 1;
    delta_total_weight = 0;
}

void free_search_state() {
    for (int** table : {&cur_soln, &best_soln, &unsatvar_stack, &goodvar_stack,
                        &index_in_unsat_stack, &unsat_stack}) {
        std::free(*table);
        *table = nullptr;
    }
    std::free(time_stamp);
    time_stamp = nullptr;
    std::free(clause_states_block);
    clause_states_block = nullptr;
    clause_states = nullptr;
    std::free(var_states);
    var_states = nullptr;
    goodvar_release();
    aspiration_release();
    var_entries = 0;
    clause_entries = 0;
}

void init() {
    size_t vars = num_vars > 0 ? static_cast<size_t>(num_vars) + 1 : 1;
    size_t clauses = num_clauses > 0 ? static_cast<size_t>(num_clauses) + 1 : 1;
    if (vars != var_entries || clauses != clause_entries) allocate_search_state(vars, clauses);

    for (int c = 0; c < num_clauses; ++c) clause_weight[c] = 1;
    unsat_stack_fill_pointer = 0;
    unsatvar_stack_fill_pointer = 0;

    build_neighbor_relation();

    for (int v = 1; v <= num_vars; ++v) {
        int r = rng_next();
        time_stamp[v] = 0;
        conf_change[v] = 1;
        var_states[v].aspiration_candidate = 0;
        unsat_app_count[v] = 0;
        cur_soln[v] = r & 1;
        dscore[v] = 0;
    }

    // One pass over the clauses in storage order sets their counts, the
    // falsified stacks and every score: a falsified clause adds 1 to each of
    // its variables, a clause with one true literal takes 1 from that
    // literal's variable (a sum, so the order of the clauses does not
    // matter). Walking each variable's occurrences instead would miss the
    // cache on every clause of a large formula.

    for (int c = 0; c < num_clauses; ++c) {
        sat_count[c] = 0;
        true_var_xor[c] = 0;
        clause_states[c].lit_count = clause_lit_count[c];
        clause_states[c].lits = clause_lit[c];
        for (int j = 0; j < clause_lit_count[c]; ++j) {
            const lit_occurrence& lit = clause_lit[c][j];
            if (cur_soln[lit.var_index] == lit.is_positive) {
                ++sat_count[c];
                sat_var[c] = lit.var_index;
                true_var_xor[c] ^= lit.var_index;
            }
        }
        if (sat_count[c] == 0) {
            index_in_unsat_stack[c] = unsat_stack_fill_pointer;
            unsat_stack[unsat_stack_fill_pointer++] = c;
            for (int j = 0; j < clause_lit_count[c]; ++j) {
                int v = clause_lit[c][j].var_index;
                ++dscore[v];
                if (++unsat_app_count[v] == 1) {
                    index_in_unsatvar_stack[v] = unsatvar_stack_fill_pointer;
                    unsatvar_stack[unsatvar_stack_fill_pointer++] = v;
                }
            }
        } else if (sat_count[c] == 1) {
            --dscore[sat_var[c]];
        }
    }

    goodvar_stack_fill_pointer = 0;
    // A flip lowers at most one score per literal of the clauses of the
    // flipped variable, and its own.
    // Summed clause by clause, for the same reason as the scores.
    uint64_t* reach = static_cast<uint64_t*>(checked_calloc(vars, sizeof(uint64_t)));
    for (int c = 0; c < num_clauses; ++c) {
        uint64_t length = static_cast<uint64_t>(clause_lit_count[c]);
        for (int j = 0; j < clause_lit_count[c]; ++j) reach[clause_lit[c][j].var_index] += length;
    }
    size_t lowered = 1;
    for (int v = 1; v <= num_vars; ++v) lowered = std::max(lowered, static_cast<size_t>(reach[v] + 1));
    std::free(reach);
    goodvar_reset(vars, lowered);
    aspiration_reset(vars);
    for (int v = 1; v <= num_vars; ++v) {
        if (dscore[v] > 0)
            goodvar_push(v);
        else
            already_in_goodvar_stack[v] = 0;
    }

    time_stamp[0] = 0;
    var_states[0] = var_state{};  // entry 0 stands for no variable: score 0, never a member
    threshold = 300;
    scale_ave = static_cast<int>(static_cast<float>(threshold + 1) * q_scale);
}
