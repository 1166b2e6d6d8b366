#include "search/goodvar.h"

#include <cstdlib>

#include "formula/memory.h"
#include "search/search_state.h"

int* index_in_goodvar_stack = nullptr;
int* goodvar_lowered = nullptr;
int goodvar_lowered_count = 0;
namespace {
size_t lowered_size = 0;
}
bool goodvar_sweep_needed = false;
bool goodvar_heap_on = false;
int goodvar_last_flipped = 0;

namespace {

// The heap is built once the stack holds HEAP_ON_SIZE members and dropped
// when it falls below HEAP_OFF_SIZE: small stacks are cheaper to scan.
constexpr int HEAP_ON_SIZE = 128;
constexpr int HEAP_OFF_SIZE = 32;

int* heap = nullptr;      // members, best first
int* heap_pos = nullptr;  // position of each member in heap
int heap_size = 0;
size_t entries = 0;

// The greedy order: higher score, then older stamp, then lower position.
// Positions differ between members, so this is a strict total order.
inline bool before(int a, int b) {
    if (dscore[a] != dscore[b]) return dscore[a] > dscore[b];
    if (time_stamp[a] != time_stamp[b]) return time_stamp[a] < time_stamp[b];
    return index_in_goodvar_stack[a] < index_in_goodvar_stack[b];
}

inline void place(int i, int v) {
    heap[i] = v;
    heap_pos[v] = i;
}

void sift_up(int i) {
    int v = heap[i];
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!before(v, heap[parent])) break;
        place(i, heap[parent]);
        i = parent;
    }
    place(i, v);
}

void sift_down(int i) {
    int v = heap[i];
    for (;;) {
        int child = 2 * i + 1;
        if (child >= heap_size) break;
        if (child + 1 < heap_size && before(heap[child + 1], heap[child])) ++child;
        if (!before(heap[child], v)) break;
        place(i, heap[child]);
        i = child;
    }
    place(i, v);
}

void fix_at(int i) {
    if (i > 0 && before(heap[i], heap[(i - 1) / 2]))
        sift_up(i);
    else
        sift_down(i);
}

inline bool in_heap(int v) { return heap_pos[v] < heap_size && heap[heap_pos[v]] == v; }

void heap_erase(int v) {
    int i = heap_pos[v];
    int last = heap[--heap_size];
    if (i == heap_size) return;
    place(i, last);
    fix_at(i);
}

// Positions from the stack itself, so that the heap and the cleaning never
// rely on a stale entry.
void refresh_positions() {
    for (int i = 0; i < goodvar_stack_fill_pointer; ++i) index_in_goodvar_stack[goodvar_stack[i]] = i;
}

void build_heap() {
    refresh_positions();
    heap_size = goodvar_stack_fill_pointer;
    for (int i = 0; i < heap_size; ++i) place(i, goodvar_stack[i]);
    for (int i = heap_size / 2 - 1; i >= 0; --i) sift_down(i);
    goodvar_heap_on = true;
}

// Swap-with-last removal of the member at index, as the sweep does it.
void remove_at(int index) {
    int v = goodvar_stack[index];
    if (goodvar_heap_on) heap_erase(v);
    int last = goodvar_stack[--goodvar_stack_fill_pointer];
    goodvar_stack[index] = last;
    index_in_goodvar_stack[last] = index;
    already_in_goodvar_stack[v] = 0;
    // last moved down, so it only rises in the greedy order.
    if (goodvar_heap_on && last != v) sift_up(heap_pos[last]);
}

}  // namespace

void goodvar_reset(size_t var_entries, size_t lowered_entries) {
    if (lowered_entries > lowered_size) {
        std::free(goodvar_lowered);
        goodvar_lowered = alloc_table<int>(lowered_entries);
        lowered_size = lowered_entries;
    }
    if (var_entries != entries) {
        std::free(index_in_goodvar_stack);
        std::free(heap);
        std::free(heap_pos);
        index_in_goodvar_stack = alloc_table<int>(var_entries);
        heap = alloc_table<int>(var_entries);
        heap_pos = alloc_table<int>(var_entries);
        entries = var_entries;
    }
    heap_size = 0;
    goodvar_heap_on = false;
    goodvar_sweep_needed = false;
    goodvar_last_flipped = 0;
    goodvar_lowered_count = 0;
}

void goodvar_release() {
    std::free(index_in_goodvar_stack);
    std::free(heap);
    std::free(heap_pos);
    index_in_goodvar_stack = heap = heap_pos = nullptr;
    entries = 0;
    heap_size = 0;
    goodvar_heap_on = false;
    std::free(goodvar_lowered);
    goodvar_lowered = nullptr;
    lowered_size = 0;
    goodvar_lowered_count = 0;
}

void goodvar_heap_insert(int v) {
    place(heap_size++, v);
    sift_up(heap_size - 1);
}

void goodvar_heap_fix(int v) {
    if (already_in_goodvar_stack[v] && in_heap(v)) fix_at(heap_pos[v]);
}

void goodvar_clean() {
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
        if (!already_in_goodvar_stack[v] || dscore[v] > 0) continue;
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

void goodvar_sweep() {
    goodvar_heap_on = false;  // rebuilt when next needed
    goodvar_plain_sweep();
}

int goodvar_best() {
    if (goodvar_heap_on) {
        if (heap_size != goodvar_stack_fill_pointer || goodvar_stack_fill_pointer < HEAP_OFF_SIZE)
            goodvar_heap_on = false;  // set up by other means, or small again
        else if (goodvar_last_flipped != 0)
            goodvar_heap_fix(goodvar_last_flipped);
    }
    if (!goodvar_heap_on && goodvar_stack_fill_pointer >= HEAP_ON_SIZE) build_heap();
    if (goodvar_heap_on) return heap[0];

    int best = goodvar_stack[0];
    for (int i = 1; i < goodvar_stack_fill_pointer; ++i) {
        int v = goodvar_stack[i];
        if (scores_better(v, best)) best = v;
    }
    return best;
}

void goodvar_scores_invalidated() {
    goodvar_heap_on = false;
    goodvar_sweep_needed = true;
}
