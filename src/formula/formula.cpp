#include <cstdlib>
#include <vector>

#include "formula/formula.h"
#include "formula/memory.h"
#include "formula/store.h"

int num_vars = 0;
int num_clauses = 0;
int num_empty_clauses = 0;

lit_occurrence** clause_lit = nullptr;
int* clause_lit_count = nullptr;
lit_occurrence** var_lit = nullptr;
int* var_lit_count = nullptr;
int** var_neighbor = nullptr;
int* var_neighbor_count = nullptr;

// The literal arrays of all clauses, and of all variables, each stored back to
// back: clause_lit[c] and var_lit[v] point into these.
static std::vector<lit_occurrence> clause_pool;
static lit_occurrence* var_pool = nullptr;
std::vector<int> neighbor_pool;  // filled by build_neighbor_relation

void allocate_store(size_t var_entries, size_t clause_entries) {
    clause_lit = alloc_table<lit_occurrence*>(clause_entries);
    clause_lit_count = alloc_table<int>(clause_entries);
    var_lit = alloc_table<lit_occurrence*>(var_entries);
    var_lit_count = alloc_table<int>(var_entries);
    var_neighbor = alloc_table<int*>(var_entries);
    var_neighbor_count = alloc_table<int>(var_entries);
}

void finish_store(std::vector<lit_occurrence>& pool) {
    clause_pool.swap(pool);
    lit_occurrence* next = clause_pool.data();
    for (int c = 0; c < num_clauses; ++c) {
        clause_lit[c] = next;
        next += clause_lit_count[c];
    }
    // Every variable's occurrences, copied clause by clause so that each
    // list comes out sorted by clause number.
    var_pool = alloc_table<lit_occurrence>(clause_pool.size());
    lit_occurrence* slot = var_pool;
    for (int v = 1; v <= num_vars; ++v) {
        var_lit[v] = slot;
        slot += var_lit_count[v];
        var_lit_count[v] = 0;
    }
    for (const lit_occurrence& lit : clause_pool) var_lit[lit.var_index][var_lit_count[lit.var_index]++] = lit;
}

void free_memory() {
    std::vector<lit_occurrence>().swap(clause_pool);
    std::vector<int>().swap(neighbor_pool);
    std::free(var_pool);
    std::free(clause_lit);
    std::free(clause_lit_count);
    std::free(var_lit);
    std::free(var_lit_count);
    std::free(var_neighbor);
    std::free(var_neighbor_count);
    var_pool = nullptr;
    clause_lit = nullptr;
    clause_lit_count = nullptr;
    var_lit = nullptr;
    var_lit_count = nullptr;
    var_neighbor = nullptr;
    var_neighbor_count = nullptr;
    num_vars = 0;
    num_clauses = 0;
    num_empty_clauses = 0;
}
