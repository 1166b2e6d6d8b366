#include "search/aspiration.h"

#include <cstdlib>

#include "util/memory.h"
#include "search/goodvar.h"

namespace minfalse {

int* aspiration_candidates = nullptr;
int aspiration_candidate_count = 0;

namespace {

size_t entries = 0;
bool rescan_needed = true;

inline bool qualifies(int v) { return unsat_app_count[v] > 0 && dscore[v] > ave_weight; }

// The rule's order: higher score, older stamp, earlier in unsatvar_stack.
inline bool better(int v, int best) {
    if (scores_better(v, best)) return true;
    return dscore[v] == dscore[best] && time_stamp[v] == time_stamp[best] &&
           index_in_unsatvar_stack[v] < index_in_unsatvar_stack[best];
}

}  // namespace

void aspiration_rescan() { rescan_needed = true; }
bool aspiration_rescan_pending() { return rescan_needed; }

int aspiration_best() {
    if (rescan_needed) {
        // The list starts again from every variable of a falsified clause.
        rescan_needed = false;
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
        if (!qualifies(v)) {
            var_states[v].clear(ASPIRATION_BIT);
            continue;
        }
        aspiration_candidates[kept++] = v;
        if (best == 0 || better(v, best)) best = v;
    }
    aspiration_candidate_count = kept;
    return best;
}

void aspiration_reset(size_t var_entries) {
    if (var_entries != entries) {
        std::free(aspiration_candidates);
        aspiration_candidates = alloc_table<int>(var_entries);
        entries = var_entries;
    }
    aspiration_candidate_count = 0;
    rescan_needed = true;
}

void aspiration_release() {
    std::free(aspiration_candidates);
    aspiration_candidates = nullptr;
    entries = 0;
    aspiration_candidate_count = 0;
    rescan_needed = true;
}

}  // namespace minfalse
