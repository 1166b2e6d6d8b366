// goodvar_stack upkeep that costs what a flip changes, not what the stack
// holds, with exactly the stack order and the choices of the plain sweeps.
//
// - index_in_goodvar_stack gives each member's position, so a flip removes
//   only the members whose score it lowered to 0 or below.
// - While the stack is large, a four-way heap over its members orders them as
//   the greedy rule does (higher dscore, then older time_stamp, then lower
//   position); that order is total, so the heap's top is the very variable
//   the linear scan would return. Small stacks are scanned as they are.
#pragma once

#include <cstddef>

#include "search/search_state.h"

namespace minfalse {

// The greedy and aspiration rules: v beats best on a higher score, or on an
// equal score and an older stamp; on a full tie the earlier candidate stays.
inline bool search_state::scores_better(int v, int best) const {
    return dscore(v) > dscore(best) || (dscore(v) == dscore(best) && time_stamp[v] < time_stamp[best]);
}

// Pushes v (positive score, not a member) on top of the stack.
inline void search_state::goodvar_push(int v) {
    already_in_goodvar_stack(v) = 1;
    index_in_goodvar_stack[v] = goodvar_stack_fill_pointer;
    goodvar_stack[goodvar_stack_fill_pointer++] = v;
    if (goodvar_heap_on) goodvar_heap_insert(v);
}

// v has just joined the stack during the search: it is a likely next
// choice. When flips walk the clauses (formulas that outgrow the cache),
// what its flip reads first is asked for now, so that its occurrence list
// is one miss away when it is chosen, not two.
inline void search_state::expect_choice(int v) const {
    if (!flip_walks_clauses) return;
    __builtin_prefetch(&var_lit[v]);
    __builtin_prefetch(&var_lit_count[v]);
    __builtin_prefetch(&cur_soln[v]);
    __builtin_prefetch(&time_stamp[v]);
}

// dscore of v has just changed; keeps the heap in order when v is a member.
inline void search_state::goodvar_score_changed(int v) {
    if (goodvar_heap_on) goodvar_heap_fix(v);
}

// A lowered score moves its member down the heap only in goodvar_clean, once
// the flip is done: most lowered members leave the stack there (the flipped
// variable, from the top, always does), and a member lowered in several
// clauses moves once. Until then the heap holds its old, higher key, which
// keeps it a heap of the keys it holds.
inline void search_state::goodvar_lowered_by_flip(int v) { goodvar_lowered[goodvar_lowered_count++] = v; }

// The top-down sweep over the whole stack, for a flip that did not track
// (so the heap is off).
inline void search_state::goodvar_plain_sweep() {
    goodvar_sweep_needed = false;
    // An entry moved down from the top was already visited, so one pass
    // leaves only positive scores.
    for (int index = goodvar_stack_fill_pointer - 1; index >= 0; --index) {
        int v = goodvar_stack[index];
        if (dscore(v) <= 0) {
            int last = goodvar_stack[--goodvar_stack_fill_pointer];
            goodvar_stack[index] = last;
            index_in_goodvar_stack[last] = index;
            already_in_goodvar_stack(v) = 0;
        }
    }
}

}  // namespace minfalse
