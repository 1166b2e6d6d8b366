#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formula/formula.h"
#include "formula/memory.h"
#include "formula/store.h"

// All neighbour lists back to back, each followed by its terminating 0;
// var_neighbor[v] points into it. Released by free_memory.
int* neighbor_pool = nullptr;

namespace {

size_t vars() { return num_vars > 0 ? static_cast<size_t>(num_vars) : 0; }
size_t table_entries() { return vars() + 1; }

// Collects, per variable, the variables of its clauses in the order its
// clauses come (ascending) and their literals within each, keeping the
// first sighting of each. Walking each variable's clauses one after another
// means a cache miss per occurrence on big formulas, so the candidates are
// first scattered clause by clause, which reads the clauses in storage
// order and hands every variable its candidates in exactly that order; a
// pass over each variable's candidates then drops the repeats, compacting in
// place (a variable's compacted list plus its 0 never outgrows the room of
// its candidates plus one).
void scatter_and_compact(size_t candidates) {
    // The room of each variable, counted clause by clause for the same
    // reason; var_neighbor[v] then serves as v's cursor, and after the
    // scatter it marks the end of v's candidates, one slot short of where
    // the next variable's begin.
    uint64_t* room = map_table<uint64_t>(table_entries());
    for (int c = 0; c < num_clauses; ++c) {
        const lit_occurrence* lits = clause_lit[c];
        int k = clause_lit_count[c];
        for (int j = 0; j < k; ++j) room[lits[j].var_index] += static_cast<uint64_t>(k - 1);
    }
    neighbor_pool = map_table<int>(candidates + vars() + 1);
    int* next = neighbor_pool;
    for (int v = 1; v <= num_vars; ++v) {
        var_neighbor[v] = next;
        next += room[v] + 1;
    }
    for (int c = 0; c < num_clauses; ++c) {
        const lit_occurrence* lits = clause_lit[c];
        int k = clause_lit_count[c];
        if (k == 3) {
            // Most clauses of the big formulas: each variable takes the
            // other two, in clause order.
            int a = lits[0].var_index, b = lits[1].var_index, d = lits[2].var_index;
            int* out = var_neighbor[a];
            out[0] = b;
            out[1] = d;
            var_neighbor[a] = out + 2;
            out = var_neighbor[b];
            out[0] = a;
            out[1] = d;
            var_neighbor[b] = out + 2;
            out = var_neighbor[d];
            out[0] = a;
            out[1] = b;
            var_neighbor[d] = out + 2;
            continue;
        }
        for (int j = 0; j < k; ++j) {
            int* out = var_neighbor[lits[j].var_index];
            for (int i = 0; i < j; ++i) *out++ = lits[i].var_index;
            for (int i = j + 1; i < k; ++i) *out++ = lits[i].var_index;
            var_neighbor[lits[j].var_index] = out;
        }
    }

    // The room table, zeroed, now says in which variable's list each
    // variable was last kept: v's candidates are compared with v, so no
    // mark needs clearing between variables (v is never its own candidate,
    // and 0 is no variable).
    std::memset(room, 0, table_entries() * sizeof(uint64_t));
    uint64_t* kept_for = room;
    int* read = neighbor_pool;
    int* write = neighbor_pool;
    for (int v = 1; v <= num_vars; ++v) {
        int* first = write;
        for (int* end = var_neighbor[v]; read < end; ++read) {
            int u = *read;
            if (kept_for[u] != static_cast<uint64_t>(v)) {
                kept_for[u] = static_cast<uint64_t>(v);
                *write++ = u;
            }
        }
        ++read;  // the slot kept for the 0
        var_neighbor_count[v] = static_cast<int>(write - first);
        *write++ = 0;
        var_neighbor[v] = first;
    }
    release_table(room);
    // A table that shrinks stays in place, so the lists stay where they are.
    size_t used = static_cast<size_t>(write - neighbor_pool);
    resize_table(neighbor_pool, used > 0 ? used : 1);
}

// The same lists built variable by variable into a growing pool: for
// formulas whose candidates repeat so much that scattering them all first
// would take far more room than the lists themselves.
void collect_per_variable() {
    size_t* start = map_table<size_t>(table_entries());
    size_t capacity = table_entries() * 4;
    neighbor_pool = map_table<int>(capacity);
    size_t size = 0;
    auto append = [&](int u) {
        if (size == capacity) {
            capacity *= 2;
            neighbor_pool = resize_table(neighbor_pool, capacity);
        }
        neighbor_pool[size++] = u;
    };
    // seen marks the variables already collected for v (and v itself);
    // every mark is cleared again before the next variable.
    char* seen = alloc_table<char>(table_entries());
    for (int v = 1; v <= num_vars; ++v) {
        start[v] = size;
        seen[v] = 1;
        for (int i = 0; i < var_lit_count[v]; ++i) {
            int c = var_lit[v][i].clause_index;
            for (int j = 0; j < clause_lit_count[c]; ++j) {
                int u = clause_lit[c][j].var_index;
                if (!seen[u]) {
                    seen[u] = 1;
                    append(u);
                }
            }
        }
        seen[v] = 0;
        var_neighbor_count[v] = static_cast<int>(size - start[v]);
        for (size_t k = start[v]; k < size; ++k) seen[neighbor_pool[k]] = 0;
        append(0);
    }
    std::free(seen);
    neighbor_pool = resize_table(neighbor_pool, size > 0 ? size : 1);
    for (int v = 1; v <= num_vars; ++v) var_neighbor[v] = neighbor_pool + start[v];
    release_table(start);
}

}  // namespace

void build_neighbor_relation() {
    release_table(neighbor_pool);
    neighbor_pool = nullptr;
    // A clause of k literals gives each of them k - 1 candidates.
    uint64_t literals = 0;
    uint64_t candidates = 0;
    for (int c = 0; c < num_clauses; ++c) {
        uint64_t k = static_cast<uint64_t>(clause_lit_count[c]);
        literals += k;
        candidates += k > 0 ? k * (k - 1) : 0;
    }
    // Random formulas have hardly a repeat among the candidates; long
    // clauses over few variables have mostly repeats.
    if (candidates <= 8 * (literals + 1)) {
        scatter_and_compact(static_cast<size_t>(candidates));
    } else {
        collect_per_variable();
    }
}
