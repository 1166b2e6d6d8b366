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

extern int* aspiration_candidates;
extern int aspiration_candidate_count;

// dscore of v has just risen (or may have): v joins the candidates if its
// score now beats ave_weight. A variable with such a score is in a falsified
// clause, since only falsified clauses add to a score.
inline void aspiration_offer(int v, var_state& vs, int bar) {
    if (vs.score > bar && !vs.has(ASPIRATION_BIT)) {
        vs.set(ASPIRATION_BIT);
        aspiration_candidates[aspiration_candidate_count++] = v;
    }
}

// The same, for a loop that has not read vs and the bar (ave_weight) itself.
inline void aspiration_score_raised(int v) { aspiration_offer(v, var_states[v], ave_weight); }

// Scores changed wholesale (a try starts, or a smoothing): the next question
// scans unsatvar_stack whole and refills the candidates from it.
void aspiration_rescan();
bool aspiration_rescan_pending();

// The variable the aspiration rule picks, or 0 when none qualifies.
int aspiration_best();

// Sizes the list for a try (flags are cleared by init) and asks for a rescan.
void aspiration_reset(size_t var_entries);
void aspiration_release();

}  // namespace minfalse
