#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formula/formula.h"
#include "formula/memory.h"

extern std::vector<int> neighbor_pool;

void build_neighbor_relation() {
    std::vector<int>().swap(neighbor_pool);
    std::vector<size_t> start(num_vars > 0 ? static_cast<size_t>(num_vars) + 1 : 1);
    // neighbor_flag marks the variables already collected for v (and v
    // itself); every mark is cleared again before the next variable.
    char* neighbor_flag = alloc_table<char>(num_vars > 0 ? static_cast<size_t>(num_vars) + 1 : 1);
    for (int v = 1; v <= num_vars; ++v) {
        start[v] = neighbor_pool.size();
        neighbor_flag[v] = 1;
        for (int i = 0; i < var_lit_count[v]; ++i) {
            int c = var_lit[v][i].clause_index;
            for (int j = 0; j < clause_lit_count[c]; ++j) {
                int u = clause_lit[c][j].var_index;
                if (!neighbor_flag[u]) {
                    neighbor_flag[u] = 1;
                    neighbor_pool.push_back(u);
                }
            }
        }
        neighbor_flag[v] = 0;
        var_neighbor_count[v] = static_cast<int>(neighbor_pool.size() - start[v]);
        for (size_t k = start[v]; k < neighbor_pool.size(); ++k) neighbor_flag[neighbor_pool[k]] = 0;
        neighbor_pool.push_back(0);
    }
    std::free(neighbor_flag);
    for (int v = 1; v <= num_vars; ++v) var_neighbor[v] = neighbor_pool.data() + start[v];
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
