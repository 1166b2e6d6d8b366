#include <cstdint>
#include <cstdlib>

#include "formula/formula.h"
#include "formula/store.h"
#include "util/memory.h"

namespace minfalse {

namespace {

// Past this many candidates the neighbour lists of a small formula (a few
// very long clauses) would take more room and time than the walks.
constexpr uint64_t NEIGHBOR_LIST_MAX_CANDIDATES = uint64_t{1} << 22;

// Collects, per variable, the variables of its clauses in the order its
// clauses come (ascending) and their literals within each, keeping the
// first sighting of each, into one growing pool (neighbor_pool, which
// var_neighbor[v] points into; var_neighbor_count[v] says where v's list
// ends). Only formulas that fit the cache get lists, where this walk costs
// little.
void collect_per_variable(formula& f) {
    size_t entries = static_cast<size_t>(f.num_vars) + 1;
    // A rebuild writes into the tables it made the first time: a search
    // may already hold them.
    if (f.var_neighbor == nullptr) {
        f.var_neighbor = map_table<int*>(entries);
        f.var_neighbor_count = map_table<int>(entries);
    }
    size_t* start = map_table<size_t>(entries);
    size_t capacity = entries * 4;
    int* pool = map_table<int>(capacity);
    size_t size = 0;
    auto append = [&](int u) {
        if (size == capacity) {
            capacity *= 2;
            pool = resize_table(pool, capacity);
        }
        pool[size++] = u;
    };
    // seen marks the variables already collected for v (and v itself);
    // every mark is cleared again before the next variable.
    char* seen = alloc_table<char>(entries);
    for (int v = 1; v <= f.num_vars; ++v) {
        start[v] = size;
        seen[v] = 1;
        for (int i = 0; i < f.var_lit_count[v]; ++i) {
            int c = f.var_lit[v][i].clause_index;
            const lit_occurrence* lits = f.clause_lit[c];
            const int k = f.clause_lit_count[c];
            for (int j = 0; j < k; ++j) {
                int u = lits[j].var_index;
                if (!seen[u]) {
                    seen[u] = 1;
                    append(u);
                }
            }
        }
        seen[v] = 0;
        f.var_neighbor_count[v] = static_cast<int>(size - start[v]);
        for (size_t k = start[v]; k < size; ++k) seen[pool[k]] = 0;
    }
    std::free(seen);
    pool = resize_table(pool, size > 0 ? size : 1);
    for (int v = 1; v <= f.num_vars; ++v) f.var_neighbor[v] = pool + start[v];
    f.neighbor_pool = pool;
    release_table(start);
}

}  // namespace

void build_neighbor_lists_if_worth(formula& f) {
    if (f.num_clauses >= LARGE_FORMULA_CLAUSES) return;
    // A clause of k literals gives each of them k - 1 neighbour candidates.
    uint64_t candidates = 0;
    for (int c = 0; c < f.num_clauses; ++c) {
        uint64_t k = static_cast<uint64_t>(f.clause_lit_count[c]);
        candidates += k > 0 ? k * (k - 1) : 0;
    }
    if (candidates <= NEIGHBOR_LIST_MAX_CANDIDATES) f.build_neighbor_relation();
}

void formula::build_neighbor_relation() {
    release_table(neighbor_pool);
    neighbor_pool = nullptr;
    collect_per_variable(*this);
}

}  // namespace minfalse
