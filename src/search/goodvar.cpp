#include "search/goodvar.h"

#include <cstdint>
#include <cstdlib>

#include "util/memory.h"
#include "search/search_state.h"

namespace minfalse {

namespace {

// The heap is built once the stack holds HEAP_ON_SIZE members and dropped
// when it falls below HEAP_OFF_SIZE: small stacks are cheaper to scan.
constexpr int HEAP_ON_SIZE = 128;
constexpr int HEAP_OFF_SIZE = 32;

}  // namespace

// Each heap entry carries the member's keys, so that moving down or up the
// heap compares entries side by side instead of reading three tables at
// random positions for every comparison. A key is brought up to date when
// its part changes: the score by goodvar_heap_fix, the stamp of the variable
// flipped last before the next choice, the position when a removal moves a
// member down.
struct heap_entry {
    int score;     // dscore
    int position;  // index_in_goodvar_stack
    uint64_t stamp;  // time_stamp
};
static_assert(sizeof(heap_entry) == 16);

namespace {

// A four-way heap: the children of entry i are 4i+1 to 4i+4, and their keys
// share one cache line, so a step down costs one line, and a heap of
// millions of members half the steps of a binary one.
constexpr int HEAP_ARITY = 4;
constexpr size_t CACHE_LINE = 64;

// The greedy order: higher score, then older stamp, then lower position.
// Positions differ between members, so this is a strict total order.
inline bool before(const heap_entry& a, const heap_entry& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.stamp != b.stamp) return a.stamp < b.stamp;
    return a.position < b.position;
}

}  // namespace

inline heap_entry search_state::keys_of(int v) const { return heap_entry{dscore(v), index_in_goodvar_stack[v], time_stamp[v]}; }

inline void search_state::place(int i, int v, const heap_entry& keys) {
    heap[i] = v;
    heap_keys[i] = keys;
    heap_pos[v] = i;
}

void search_state::sift_up(int i) {
    int v = heap[i];
    heap_entry keys = heap_keys[i];
    while (i > 0) {
        int parent = (i - 1) / HEAP_ARITY;
        if (!before(keys, heap_keys[parent])) break;
        place(i, heap[parent], heap_keys[parent]);
        i = parent;
    }
    place(i, v, keys);
}

void search_state::sift_down(int i) {
    int v = heap[i];
    heap_entry keys = heap_keys[i];
    for (;;) {
        int first = HEAP_ARITY * i + 1;
        if (first >= heap_size) break;
        int end = first + HEAP_ARITY < heap_size ? first + HEAP_ARITY : heap_size;
        int child = first;
        for (int c = first + 1; c < end; ++c)
            if (before(heap_keys[c], heap_keys[child])) child = c;
        if (!before(heap_keys[child], keys)) break;
        place(i, heap[child], heap_keys[child]);
        i = child;
    }
    place(i, v, keys);
}

void search_state::fix_at(int i) {
    if (i > 0 && before(heap_keys[i], heap_keys[(i - 1) / HEAP_ARITY]))
        sift_up(i);
    else
        sift_down(i);
}

inline bool search_state::in_heap(int v) const { return heap_pos[v] < heap_size && heap[heap_pos[v]] == v; }

void search_state::heap_erase(int v) {
    int i = heap_pos[v];
    --heap_size;
    if (i == heap_size) return;
    place(i, heap[heap_size], heap_keys[heap_size]);
    fix_at(i);
}

// Positions from the stack itself, so that the heap and the cleaning never
// rely on a stale entry.
void search_state::refresh_positions() {
    for (int i = 0; i < goodvar_stack_fill_pointer; ++i) index_in_goodvar_stack[goodvar_stack[i]] = i;
}

void search_state::build_heap() {
    refresh_positions();
    heap_size = goodvar_stack_fill_pointer;
    for (int i = 0; i < heap_size; ++i) place(i, goodvar_stack[i], keys_of(goodvar_stack[i]));
    // From the parent of the last entry (none for fewer than two) up.
    for (int i = (heap_size + HEAP_ARITY - 2) / HEAP_ARITY - 1; i >= 0; --i) sift_down(i);
    goodvar_heap_on = true;
}

// Swap-with-last removal of the member at index, as the sweep does it.
void search_state::remove_at(int index) {
    int v = goodvar_stack[index];
    if (goodvar_heap_on) heap_erase(v);
    int last = goodvar_stack[--goodvar_stack_fill_pointer];
    goodvar_stack[index] = last;
    index_in_goodvar_stack[last] = index;
    already_in_goodvar_stack(v) = 0;
    // last moved down, so it only rises in the greedy order.
    if (goodvar_heap_on && last != v) {
        heap_keys[heap_pos[last]].position = index;
        sift_up(heap_pos[last]);
    }
}

void search_state::goodvar_reset(size_t entries, size_t lowered_entries) {
    if (lowered_entries > goodvar_lowered_room) {
        std::free(goodvar_lowered);
        goodvar_lowered = alloc_table<int>(lowered_entries);
        goodvar_lowered_room = lowered_entries;
    }
    if (entries != goodvar_entries) {
        std::free(index_in_goodvar_stack);
        std::free(heap);
        std::free(heap_keys_block);
        std::free(heap_pos);
        index_in_goodvar_stack = alloc_table<int>(entries);
        heap = alloc_table<int>(entries);
        // Room to move to a line boundary, then 3 entries on.
        constexpr size_t SLACK = CACHE_LINE / sizeof(heap_entry) + 3;
        heap_keys_block = alloc_table<heap_entry>(entries + SLACK);
        auto line = (reinterpret_cast<uintptr_t>(heap_keys_block) + CACHE_LINE - 1) & ~(uintptr_t{CACHE_LINE} - 1);
        heap_keys = reinterpret_cast<heap_entry*>(line) + 3;
        heap_pos = alloc_table<int>(entries);
        goodvar_entries = entries;
    }
    heap_size = 0;
    goodvar_heap_on = false;
    goodvar_sweep_needed = false;
    goodvar_last_flipped = 0;
    goodvar_lowered_count = 0;
}

void search_state::goodvar_release() {
    std::free(index_in_goodvar_stack);
    std::free(heap);
    std::free(heap_keys_block);
    std::free(heap_pos);
    index_in_goodvar_stack = heap = heap_pos = nullptr;
    heap_keys = heap_keys_block = nullptr;
    goodvar_entries = 0;
    heap_size = 0;
    goodvar_heap_on = false;
    std::free(goodvar_lowered);
    goodvar_lowered = nullptr;
    goodvar_lowered_room = 0;
    goodvar_lowered_count = 0;
}

void search_state::goodvar_heap_insert(int v) {
    place(heap_size++, v, keys_of(v));
    sift_up(heap_size - 1);
}

void search_state::goodvar_heap_fix(int v) {
    if (already_in_goodvar_stack(v) && in_heap(v)) {
        heap_keys[heap_pos[v]].score = dscore(v);
        fix_at(heap_pos[v]);
    }
}

void search_state::goodvar_clean() {
    if (goodvar_sweep_needed) {
        goodvar_lowered_count = 0;
        goodvar_sweep();
        return;
    }
    // Only a lowered score can fall to 0 or below, so the members to remove
    // are among goodvar_lowered. The sweep meets them from the top down and
    // overwrites each with the stack's last entry, which it has already
    // passed and kept; removing them in descending order of position does
    // exactly the same, since each removal only moves an entry from above
    // the positions still to come.
    int* doomed = goodvar_lowered;
    int count = 0;
    for (int k = 0; k < goodvar_lowered_count; ++k) {
        int v = goodvar_lowered[k];
        if (!already_in_goodvar_stack(v)) continue;
        if (dscore(v) > 0) {
            if (goodvar_heap_on) goodvar_heap_fix(v);  // stays: takes its lower key
            continue;
        }
        int at = index_in_goodvar_stack[v];
        if (at >= goodvar_stack_fill_pointer || goodvar_stack[at] != v) {
            // The stack was set up by other means: sweep it whole.
            goodvar_lowered_count = 0;
            refresh_positions();
            goodvar_sweep();
            return;
        }
        doomed[count++] = at;  // never overtakes the reading position
    }
    // Descending order; a few entries at most, so insertion sort.
    for (int i = 1; i < count; ++i) {
        int at = doomed[i];
        int j = i;
        for (; j > 0 && doomed[j - 1] < at; --j) doomed[j] = doomed[j - 1];
        doomed[j] = at;
    }
    for (int i = 0; i < count; ++i)
        if (i == 0 || doomed[i] != doomed[i - 1]) remove_at(doomed[i]);
    goodvar_lowered_count = 0;
}

void search_state::goodvar_sweep() {
    goodvar_heap_on = false;  // rebuilt when next needed
    goodvar_plain_sweep();
}

// The greedy rule by a scan of the stack, first best kept.
int search_state::scan_best() const {
    int best = goodvar_stack[0];
    for (int i = 1; i < goodvar_stack_fill_pointer; ++i) {
        int v = goodvar_stack[i];
        if (scores_better(v, best)) best = v;
    }
    return best;
}

void search_state::goodvar_expect_top() const {
    if (goodvar_stack_fill_pointer == 0) return;
    // A large stack without the heap is not worth a second scan.
    if (!goodvar_heap_on && goodvar_stack_fill_pointer > GOODVAR_SWEEP_LIMIT) return;
    int v = goodvar_heap_on ? heap[0] : scan_best();
    __builtin_prefetch(&var_states[v], 1);
    __builtin_prefetch(&cur_soln[v], 1);
    if (occ_slots != nullptr) __builtin_prefetch(occ_slot(v));
}

int search_state::goodvar_best() {
    if (goodvar_heap_on) {
        if (heap_size != goodvar_stack_fill_pointer || goodvar_stack_fill_pointer < HEAP_OFF_SIZE)
            goodvar_heap_on = false;  // set up by other means, or small again
        else if (int v = goodvar_last_flipped; v != 0 && already_in_goodvar_stack(v) && in_heap(v)) {
            heap_keys[heap_pos[v]] = keys_of(v);  // its stamp is new
            fix_at(heap_pos[v]);
        }
    }
    if (!goodvar_heap_on && goodvar_stack_fill_pointer >= HEAP_ON_SIZE) build_heap();
    if (goodvar_heap_on) return heap[0];
    return scan_best();
}

void search_state::goodvar_scores_invalidated() {
    goodvar_heap_on = false;
    goodvar_sweep_needed = true;
}

}  // namespace minfalse
