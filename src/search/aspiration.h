// The aspiration rule without a scan of unsatvar_stack on every step.
//
// The rule picks, among the variables of falsified clauses whose score beats
// ave_weight, the highest score, then the older stamp, then the earlier
// place in unsatvar_stack. Such a score can only have got there by rising,
// so every rise is offered to a candidate list, and the list is filtered
// when the rule is asked: it then holds every qualifying variable, plus
// stale ones that no longer qualify and are dropped on the way.
#pragma once

#include <cstddef>

#include "search/search_state.h"

namespace minfalse {

// dscore of v has just risen (or may have): v joins the candidates if its
// score now beats ave_weight. A variable with such a score is in a falsified
// clause, since only falsified clauses add to a score.
inline void search_state::aspiration_offer(int v, var_state& vs, int bar) {
    if (vs.score > bar && !vs.has(ASPIRATION_BIT)) {
        vs.set(ASPIRATION_BIT);
        aspiration_candidates[aspiration_candidate_count++] = v;
    }
}

// The same, for a loop that has not read vs and the bar (ave_weight) itself.
inline void search_state::aspiration_score_raised(int v) { aspiration_offer(v, var_states[v], ave_weight); }

}  // namespace minfalse
