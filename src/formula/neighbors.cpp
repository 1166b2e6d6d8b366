#include <cstdint>
#include <cstdlib>

#include "formula/formula.h"
#include "util/memory.h"

namespace minfalse {

// All neighbour lists back to back; var_neighbor[v] points into it, and
// var_neighbor_count[v] says where its list ends. Released by free_memory.
int* neighbor_pool = nullptr;

namespace {

size_t vars() { return static_cast<size_t>(num_vars); }
size_t table_entries() { return vars() + 1; }

// Collects, per variable, the variables of its clauses in the order its
// clauses come (ascending) and their literals within each, keeping the
// first sighting of each, into one growing pool. The search asks for the
// lists only on formulas that fit the cache, where this walk costs little.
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
    collect_per_variable();
}

}  // namespace minfalse
