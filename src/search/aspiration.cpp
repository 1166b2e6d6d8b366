#include "search/aspiration.h"

#include <cstdlib>

#include "util/memory.h"
#include "search/goodvar.h"

namespace minfalse {

inline bool search_state::aspiration_qualifies(int v) const { return unsat_app_count(v) > 0 && dscore(v) > ave_weight; }

// The rule's order: higher score, older stamp, earlier in unsatvar_stack.
inline bool search_state::aspiration_better(int v, int best) const {
    if (scores_better(v, best)) return true;
    return dscore(v) == dscore(best) && time_stamp[v] == time_stamp[best] &&
           index_in_unsatvar_stack[v] < index_in_unsatvar_stack[best];
}

int search_state::aspiration_best() {
    if (aspiration_rescan_needed) {
        // The list starts again from every variable of a falsified clause.
        aspiration_rescan_needed = false;
        for (int i = 0; i < aspiration_candidate_count; ++i) var_states[aspiration_candidates[i]].clear(ASPIRATION_BIT);
        aspiration_candidate_count = 0;
        for (int i = 0; i < unsatvar_stack_fill_pointer; ++i) aspiration_score_raised(unsatvar_stack[i]);
    }
    // Drop what no longer qualifies, keep the rest in place, and take the
    // best of it.
    int best = 0;
    int kept = 0;
    for (int i = 0; i < aspiration_candidate_count; ++i) {
        int v = aspiration_candidates[i];
        if (!aspiration_qualifies(v)) {
            var_states[v].clear(ASPIRATION_BIT);
            continue;
        }
        aspiration_candidates[kept++] = v;
        if (best == 0 || aspiration_better(v, best)) best = v;
    }
    aspiration_candidate_count = kept;
    return best;
}

void search_state::aspiration_reset(size_t entries) {
    if (entries != aspiration_entries) {
        std::free(aspiration_candidates);
        aspiration_candidates = alloc_table<int>(entries);
        aspiration_entries = entries;
    }
    aspiration_candidate_count = 0;
    aspiration_rescan_needed = true;
}

void search_state::aspiration_release() {
    std::free(aspiration_candidates);
    aspiration_candidates = nullptr;
    aspiration_entries = 0;
    aspiration_candidate_count = 0;
    aspiration_rescan_needed = true;
}

}  // namespace minfalse
