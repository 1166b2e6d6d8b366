#include <algorithm>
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

// The literal arrays of all clauses, stored back to back in blocks, and of
// all variables, in one array: clause_lit[c] and var_lit[v] point into these.
// An empty clause has no array (a null clause_lit with a count of 0).
static std::vector<lit_occurrence*> clause_blocks;
static lit_occurrence* block_next = nullptr;
static size_t block_left = 0;
static size_t block_total = 0;
static lit_occurrence* var_pool = nullptr;

// Each new block holds a quarter of what the earlier ones hold together
// (within these bounds, and at least the clause at hand): the unused tail of
// the last block stays under a fifth of the whole.
constexpr size_t MIN_CLAUSE_BLOCK = size_t{1} << 12;
constexpr size_t MAX_CLAUSE_BLOCK = size_t{1} << 24;
extern int* neighbor_pool;  // filled by build_neighbor_relation

void allocate_store(size_t var_entries, size_t clause_entries) {
    clause_lit = alloc_table<lit_occurrence*>(clause_entries);
    clause_lit_count = alloc_table<int>(clause_entries);
    var_lit = alloc_table<lit_occurrence*>(var_entries);
    var_lit_count = alloc_table<int>(var_entries);
    var_neighbor = alloc_table<int*>(var_entries);
    var_neighbor_count = alloc_table<int>(var_entries);
}

lit_occurrence* clause_space(size_t n) {
    if (n > block_left) {
        size_t size = std::max(n, std::clamp(block_total / 4, MIN_CLAUSE_BLOCK, MAX_CLAUSE_BLOCK));
        block_next = static_cast<lit_occurrence*>(checked_malloc(size, sizeof(lit_occurrence)));
        clause_blocks.push_back(block_next);
        block_left = size;
        block_total += size;
    }
    lit_occurrence* out = block_next;
    block_next += n;
    block_left -= n;
    return out;
}

void finish_store(int clauses_with_literals, size_t literals) {
    // Every variable's occurrences, copied clause by clause so that each
    // list comes out sorted by clause number.
    var_pool = static_cast<lit_occurrence*>(checked_malloc(literals, sizeof(lit_occurrence)));
    lit_occurrence* slot = var_pool;
    for (int v = 1; v <= num_vars; ++v) {
        var_lit[v] = slot;
        slot += var_lit_count[v];
        var_lit_count[v] = 0;
    }
    for (int c = 0; c < clauses_with_literals; ++c) {
        const lit_occurrence* lits = clause_lit[c];
        for (int j = 0; j < clause_lit_count[c]; ++j) {
            int v = lits[j].var_index;
            var_lit[v][var_lit_count[v]++] = lits[j];
        }
    }
}

void free_memory() {
    for (lit_occurrence* block : clause_blocks) std::free(block);
    std::vector<lit_occurrence*>().swap(clause_blocks);
    block_next = nullptr;
    block_left = 0;
    block_total = 0;
    std::free(neighbor_pool);
    neighbor_pool = nullptr;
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
