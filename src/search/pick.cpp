#include <cassert>

#include "formula/formula.h"
#include "search/aspiration.h"
#include "search/goodvar.h"
#include "search/rng.h"
#include "search/search_state.h"

namespace minfalse {

template <int WEIGHTED>
int search_state::pick_beyond_greedy() {
    int best = aspiration_best();
    if (best != 0) return best;

    // The walk needs a falsified clause with a variable: the search loop
    // stops before asking when every falsified clause is empty
    // (search_is_final). Should a caller ask anyway, the walk finds nothing
    // and the answer is 0 (no variable), after one lap at most.
    assert(unsat_stack_fill_pointer > f.num_empty_clauses);
    if (WEIGHTED)
        update_weighted_clause_weights();
    else
        update_clause_weights();
    if (unsat_stack_fill_pointer == 0) return 0;
    int position = generator.next() % unsat_stack_fill_pointer;
    // An empty clause has no variable to offer: walk on (cyclically) to the
    // first falsified clause that has one. The variables come from the
    // clause records, which the weight update has just touched.
    int c = unsat_stack[position];
    // While hard clauses are falsified, the walk repairs one of them: the
    // first from the drawn place on (cyclically). A weighted formula stores
    // no empty clause, so the one found has a variable.
    if (WEIGHTED && hard_unsat_count > 0) {
        for (int left = unsat_stack_fill_pointer - 1; given_as<WEIGHTED>(c) != HARD_CLAUSE && left > 0; --left) {
            if (++position == unsat_stack_fill_pointer) position = 0;
            c = unsat_stack[position];
        }
    }
    for (int left = unsat_stack_fill_pointer - 1; clause_states[c].lit_count == 0 && left > 0; --left) {
        if (++position == unsat_stack_fill_pointer) position = 0;
        c = unsat_stack[position];
    }
    for_each_clause_var(clause_states[c], [this, &best](int v) {
        if (best == 0 || time_stamp[v] < time_stamp[best]) best = v;
    });
    return best;
}

template int search_state::pick_beyond_greedy<UNWEIGHTED>();
template int search_state::pick_beyond_greedy<WEIGHTS_32>();
template int search_state::pick_beyond_greedy<WEIGHTS_64>();

}  // namespace minfalse
