#include "formula/formula.h"
#include "search/search.h"
#include "search/search_state.h"

namespace {

inline void push_unsat_clause(int c) {
    index_in_unsat_stack[c] = unsat_stack_fill_pointer;
    unsat_stack[unsat_stack_fill_pointer++] = c;
}

inline void remove_unsat_clause(int c) {
    int last = unsat_stack[--unsat_stack_fill_pointer];
    int index = index_in_unsat_stack[c];
    unsat_stack[index] = last;
    index_in_unsat_stack[last] = index;
}

inline void push_unsat_var(int v) {
    index_in_unsatvar_stack[v] = unsatvar_stack_fill_pointer;
    unsatvar_stack[unsatvar_stack_fill_pointer++] = v;
}

inline void remove_unsat_var(int v) {
    int last = unsatvar_stack[--unsatvar_stack_fill_pointer];
    int index = index_in_unsatvar_stack[v];
    unsatvar_stack[index] = last;
    index_in_unsatvar_stack[last] = index;
}

// Clause c has just become satisfied by flipvar alone.
inline void clause_becomes_sat(int c, int flipvar, int w) {
    sat_var[c] = flipvar;
    const lit_occurrence* lits = clause_lit[c];
    int n = clause_lit_count[c];
    for (int j = 0; j < n; ++j) dscore[lits[j].var_index] -= w;
    remove_unsat_clause(c);
    for (int j = 0; j < n; ++j) {
        int v = lits[j].var_index;
        if (--unsat_app_count[v] == 0) remove_unsat_var(v);
    }
}

// Clause c has just lost its last true literal.
inline void clause_becomes_unsat(int c, int w) {
    const lit_occurrence* lits = clause_lit[c];
    int n = clause_lit_count[c];
    for (int j = 0; j < n; ++j) dscore[lits[j].var_index] += w;
    push_unsat_clause(c);
    for (int j = 0; j < n; ++j) {
        int v = lits[j].var_index;
        if (++unsat_app_count[v] == 1) push_unsat_var(v);
    }
}

}  // namespace

void flip(int flipvar) {
    int org_flipvar_score = dscore[flipvar];
    cur_soln[flipvar] = 1 - cur_soln[flipvar];
    int value = cur_soln[flipvar];

    const lit_occurrence* occs = var_lit[flipvar];
    int occ_count = var_lit_count[flipvar];
    for (int i = 0; i < occ_count; ++i) {
        int c = occs[i].clause_index;
        int w = clause_weight[c];
        if (value == occs[i].is_positive) {
            ++sat_count[c];
            if (sat_count[c] == 2)
                dscore[sat_var[c]] += w;  // the former sole satisfier no longer breaks c
            else if (sat_count[c] == 1)
                clause_becomes_sat(c, flipvar, w);
        } else {
            --sat_count[c];
            if (sat_count[c] == 1) {
                // The one true literal left now breaks c alone.
                const lit_occurrence* lits = clause_lit[c];
                for (int j = 0;; ++j) {
                    int v = lits[j].var_index;
                    if (cur_soln[v] == lits[j].is_positive) {
                        dscore[v] -= w;
                        sat_var[c] = v;
                        break;
                    }
                }
            } else if (sat_count[c] == 0) {
                clause_becomes_unsat(c, w);
            }
        }
    }

    // Flipping negates a variable's own score exactly.
    dscore[flipvar] = -org_flipvar_score;
    conf_change[flipvar] = 0;

    // Top-down sweep: an entry moved down from the top was already visited,
    // so one pass leaves only positive scores.
    for (int index = goodvar_stack_fill_pointer - 1; index >= 0; --index) {
        int v = goodvar_stack[index];
        if (dscore[v] <= 0) {
            goodvar_stack[index] = goodvar_stack[--goodvar_stack_fill_pointer];
            already_in_goodvar_stack[v] = 0;
        }
    }

    const int* neighbors = var_neighbor[flipvar];
    int neighbor_count = var_neighbor_count[flipvar];
    for (int i = 0; i < neighbor_count; ++i) {
        int v = neighbors[i];
        conf_change[v] = 1;
        if (dscore[v] > 0 && !already_in_goodvar_stack[v]) {
            already_in_goodvar_stack[v] = 1;
            goodvar_stack[goodvar_stack_fill_pointer++] = v;
        }
    }
}
