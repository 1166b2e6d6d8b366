#include "formula/formula.h"
#include "search/goodvar.h"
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

// TRACK: goodvar_stack is large enough for the cleaning to look only at the
// lowered scores (and the heap, when on, to follow every change); otherwise
// the plain top-down sweep is cheaper than the bookkeeping.

// Clause c has just become satisfied by flipvar alone.
template <bool TRACK>
inline void clause_becomes_sat(int c, int w) {
    const lit_occurrence* lits = clause_lit[c];
    int n = clause_lit_count[c];
    for (int j = 0; j < n; ++j) {
        int v = lits[j].var_index;
        dscore[v] -= w;
        if (TRACK) goodvar_lowered_by_flip(v);
    }
    remove_unsat_clause(c);
    for (int j = 0; j < n; ++j) {
        int v = lits[j].var_index;
        if (--unsat_app_count[v] == 0) remove_unsat_var(v);
    }
}

// Clause c has just lost its last true literal.
template <bool TRACK>
inline void clause_becomes_unsat(int c, int w) {
    const lit_occurrence* lits = clause_lit[c];
    int n = clause_lit_count[c];
    for (int j = 0; j < n; ++j) {
        int v = lits[j].var_index;
        dscore[v] += w;
        if (TRACK) goodvar_score_changed(v);
    }
    push_unsat_clause(c);
    for (int j = 0; j < n; ++j) {
        int v = lits[j].var_index;
        if (++unsat_app_count[v] == 1) push_unsat_var(v);
    }
}

template <bool TRACK>
void flip_with(int flipvar) {
    int org_flipvar_score = dscore[flipvar];
    cur_soln[flipvar] = 1 - cur_soln[flipvar];
    int value = cur_soln[flipvar];

    const lit_occurrence* occs = var_lit[flipvar];
    int occ_count = var_lit_count[flipvar];
    for (int i = 0; i < occ_count; ++i) {
        int c = occs[i].clause_index;
        clause_state& cs = clause_states[c];
        int w = cs.weight;
        cs.true_var_xor ^= flipvar;  // flipvar's literal in c turns true or false
        if (value == occs[i].is_positive) {
            int count = ++cs.sat_count;
            if (count == 2) {
                dscore[cs.sat_var] += w;  // the former sole satisfier no longer breaks c
                if (TRACK) goodvar_score_changed(cs.sat_var);
            } else if (count == 1) {
                cs.sat_var = flipvar;
                clause_becomes_sat<TRACK>(c, w);
            }
        } else {
            int count = --cs.sat_count;
            if (count == 1) {
                // The one true literal left now breaks c alone; it is the
                // only variable left in the XOR, so no pass over c finds it.
                int v = cs.true_var_xor;
                dscore[v] -= w;
                if (TRACK) goodvar_lowered_by_flip(v);
                cs.sat_var = v;
            } else if (count == 0) {
                clause_becomes_unsat<TRACK>(c, w);
            }
        }
    }

    // Flipping negates a variable's own score exactly.
    dscore[flipvar] = -org_flipvar_score;
    if (TRACK) goodvar_lowered_by_flip(flipvar);
    goodvar_last_flipped = flipvar;
    conf_change[flipvar] = 0;

    // Leaves only positive scores: TRACK removes the lowered members in the
    // order of a top-down sweep, otherwise the sweep itself runs.
    if (TRACK)
        goodvar_clean();
    else
        goodvar_plain_sweep();

    // Byte stores may alias anything: the tables are read once, up front.
    const int* neighbors = var_neighbor[flipvar];
    int neighbor_count = var_neighbor_count[flipvar];
    uint8_t* changed = conf_change;
    const int* score = dscore;
    for (int i = 0; i < neighbor_count; ++i) {
        int v = neighbors[i];
        changed[v] = 1;
        if (score[v] > 0 && !already_in_goodvar_stack[v]) goodvar_push(v);
    }
}

}  // namespace

void flip(int flipvar) {
    if (goodvar_tracking())
        flip_with<true>(flipvar);
    else
        flip_with<false>(flipvar);
}
