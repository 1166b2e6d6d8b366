#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "formula/formula.h"
#include "formula/memory.h"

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
size_t scatter_and_compact(size_t* start, size_t candidates) {
    size_t entries = candidates + vars();
    neighbor_pool = static_cast<int*>(checked_malloc(entries > 0 ? entries : 1, sizeof(int)));
    size_t* cursor = static_cast<size_t*>(checked_malloc(table_entries(), sizeof(size_t)));
    for (int v = 1; v <= num_vars; ++v) cursor[v] = start[v];
    for (int c = 0; c < num_clauses; ++c) {
        const lit_occurrence* lits = clause_lit[c];
        int k = clause_lit_count[c];
        for (int j = 0; j < k; ++j) {
            int* out = neighbor_pool + cursor[lits[j].var_index];
            for (int i = 0; i < k; ++i)
                if (i != j) *out++ = lits[i].var_index;
            cursor[lits[j].var_index] += static_cast<size_t>(k - 1);
        }
    }
    std::free(cursor);

    char* seen = alloc_table<char>(table_entries());
    size_t write = 0;
    for (int v = 1; v <= num_vars; ++v) {
        size_t first = write;
        for (size_t r = start[v]; r < start[v + 1] - 1; ++r) {
            int u = neighbor_pool[r];
            if (!seen[u]) {
                seen[u] = 1;
                neighbor_pool[write++] = u;
            }
        }
        var_neighbor_count[v] = static_cast<int>(write - first);
        for (size_t r = first; r < write; ++r) seen[neighbor_pool[r]] = 0;
        neighbor_pool[write++] = 0;
        start[v] = first;
    }
    std::free(seen);
    return write;
}

// The same lists built variable by variable into a growing pool: for
// formulas whose candidates repeat so much that scattering them all first
// would take far more room than the lists themselves.
size_t collect_per_variable(size_t* start) {
    size_t capacity = table_entries() * 4;
    neighbor_pool = static_cast<int*>(checked_malloc(capacity, sizeof(int)));
    size_t size = 0;
    auto append = [&](int u) {
        if (size == capacity) {
            capacity *= 2;
            neighbor_pool = static_cast<int*>(checked_realloc(neighbor_pool, capacity, sizeof(int)));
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
    return size;
}

}  // namespace

void build_neighbor_relation() {
    std::free(neighbor_pool);
    neighbor_pool = nullptr;
    // start[v]: where v's candidates begin; v's room runs to start[v + 1]
    // and holds one slot more than its candidates, for the terminating 0.
    size_t* start = static_cast<size_t*>(checked_calloc(table_entries() + 1, sizeof(size_t)));
    size_t literals = 0;
    for (int v = 1; v <= num_vars; ++v) {
        uint64_t candidates = 0;
        for (int i = 0; i < var_lit_count[v]; ++i)
            candidates += static_cast<uint64_t>(clause_lit_count[var_lit[v][i].clause_index]) - 1;
        start[v + 1] = start[v] + candidates + 1;
        literals += static_cast<size_t>(var_lit_count[v]);
    }
    size_t candidates = start[vars() + 1] - vars();
    // Random formulas have hardly a repeat among the candidates; long
    // clauses over few variables have mostly repeats.
    bool few_repeats = candidates <= 8 * (literals + 1);
    size_t used = few_repeats ? scatter_and_compact(start, candidates) : collect_per_variable(start);
    neighbor_pool = static_cast<int*>(checked_realloc(neighbor_pool, used > 0 ? used : 1, sizeof(int)));
    for (int v = 1; v <= num_vars; ++v) var_neighbor[v] = neighbor_pool + start[v];
    std::free(start);
}

uint64_t neighbor_entries_bound() {
    // v has at most one neighbour per other literal of its clauses, and
    // never more than the other variables.
    uint64_t total = 0;
    uint64_t others = num_vars > 1 ? static_cast<uint64_t>(num_vars) - 1 : 0;
    for (int v = 1; v <= num_vars; ++v) {
        uint64_t bound = 0;
        for (int i = 0; i < var_lit_count[v] && bound < others; ++i)
            bound += static_cast<uint64_t>(clause_lit_count[var_lit[v][i].clause_index]) - 1;
        total += std::min(bound, others);
    }
    return total;
}
