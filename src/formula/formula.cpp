#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formula/formula.h"
#include "util/memory.h"
#include "formula/store.h"

namespace minfalse {

int num_vars = 0;
int num_clauses = 0;
int num_empty_clauses = 0;
bool formula_weighted = false;
int64_t* clause_soft_weight = nullptr;
int num_hard_clauses = 0;
int64_t total_soft_weight = 0;
int64_t fixed_soft_cost = 0;
bool empty_hard_clause = false;

lit_occurrence** clause_lit = nullptr;
int* clause_lit_count = nullptr;
var_occurrence** var_lit = nullptr;
int* var_lit_count = nullptr;
int** var_neighbor = nullptr;
int* var_neighbor_count = nullptr;
const var_occurrence* occ_slots = nullptr;

// The literal arrays of all clauses, stored back to back in blocks (one
// reservation, as a rule), and of all variables, in one array: clause_lit[c]
// and var_lit[v] point into these. An empty clause has no array (a null
// clause_lit with a count of 0).
static std::vector<lit_occurrence*> clause_blocks;
lit_occurrence* clause_block_next = nullptr;
size_t clause_block_left = 0;
static size_t block_total = 0;
static var_occurrence* var_pool = nullptr;

// What finish_store found out for the neighbour lists and the search.
static uint64_t largest_var_reach = 0;

// Each new block holds a quarter of what the earlier ones hold together
// (within these bounds, and at least the clause at hand): the unused tail of
// the last block stays under a fifth of the whole.
constexpr size_t MIN_CLAUSE_BLOCK = size_t{1} << 12;
constexpr size_t MAX_CLAUSE_BLOCK = size_t{1} << 24;
extern int* neighbor_pool;  // filled by build_neighbor_relation

void allocate_store(size_t var_entries, size_t clause_entries) {
    clause_lit = map_table<lit_occurrence*>(clause_entries);
    clause_lit_count = map_table<int>(clause_entries);
    var_lit = map_table<var_occurrence*>(var_entries);
    var_lit_count = map_table<int>(var_entries);
    var_neighbor = map_table<int*>(var_entries);
    var_neighbor_count = map_table<int>(var_entries);
}

namespace {

template <typename T>
void resize_zeroed(T*& table, size_t old_n, size_t n) {
    table = resize_table(table, n);
    if (n > old_n) std::memset(static_cast<void*>(table + old_n), 0, (n - old_n) * sizeof(T));
}

}  // namespace

void resize_store(size_t old_var_entries, size_t var_entries, size_t old_clause_entries, size_t clause_entries) {
    resize_zeroed(clause_lit, old_clause_entries, clause_entries);
    resize_zeroed(clause_lit_count, old_clause_entries, clause_entries);
    resize_zeroed(var_lit, old_var_entries, var_entries);
    resize_zeroed(var_lit_count, old_var_entries, var_entries);
    resize_zeroed(var_neighbor, old_var_entries, var_entries);
    resize_zeroed(var_neighbor_count, old_var_entries, var_entries);
}

void reserve_clause_space(size_t literals_at_most) {
    if (literals_at_most == 0 || literals_at_most > SIZE_MAX / sizeof(lit_occurrence)) return;
    void* room = map_table_bytes_or_null(literals_at_most * sizeof(lit_occurrence));
    if (room == nullptr) return;  // the blocks will do
    clause_block_next = static_cast<lit_occurrence*>(room);
    clause_blocks.push_back(clause_block_next);
    clause_block_left = literals_at_most;
    block_total += literals_at_most;
}

lit_occurrence* new_clause_block(size_t n) {
    size_t size = std::max(n, std::clamp(block_total / 4, MIN_CLAUSE_BLOCK, MAX_CLAUSE_BLOCK));
    clause_block_next = map_table<lit_occurrence>(size);
    clause_blocks.push_back(clause_block_next);
    clause_block_left = size;
    block_total += size;
    return clause_space(n);
}

namespace {

// Hands each literal of the clauses, clause by clause, to place(v, o) as
// occurrence o of its variable v, and when reach is given adds each
// clause's length to its variables' entries.
template <typename PLACE>
void scatter_literals(int clauses, PLACE place, uint64_t* reach) {
    for (int c = 0; c < clauses; ++c) {
        const lit_occurrence* lits = clause_lit[c];
        int k = clause_lit_count[c];
        for (int j = 0; j < k; ++j) {
            int v = lits[j].var_index;
            place(v, var_occurrence{lits[j].is_positive, static_cast<uint32_t>(c)});
            if (reach != nullptr) reach[v] += static_cast<uint64_t>(k);
        }
    }
}

// An occurrence on its way to its variable's list.
struct staged_occurrence {
    int var;
    var_occurrence occ;
};

// Below this many literals the formula fits in the cache, and its
// occurrence lists go back to back.
constexpr size_t OCC_SLOTS_MIN_LITERALS = size_t{1} << 17;

// Below this many literals the copies fit in the cache and go straight to
// their places.
constexpr size_t STAGED_COPY_MIN = size_t{1} << 20;

}  // namespace

void finish_store(int clauses_with_literals, size_t literals) {
    // The last block gives back what it did not fill (a reservation, most
    // of itself); a table that shrinks stays in place.
    if (!clause_blocks.empty()) {
        lit_occurrence* last = clause_blocks.back();
        size_t used = static_cast<size_t>(clause_block_next - last);
        resize_table(last, used > 0 ? used : 1);
        clause_block_left = 0;
    }

    // Every variable's occurrences, copied clause by clause so that each
    // list comes out sorted by clause number; var_lit[v] serves as v's
    // cursor and is moved back to the start afterwards. The same pass sums
    // the lengths of each variable's clauses (how far a flip of it reaches),
    // in a table read in clause order rather than per variable, which would
    // miss the cache on each clause.
    //
    // In a large formula the lists that fit take a slot each (see
    // occ_slots) and the others follow the slots, when that costs at most
    // three quarters more room than lists back to back.
    size_t vars = static_cast<size_t>(num_vars);
    const size_t slot_size = OCC_SLOT_SIZE;
    size_t beyond_slots = 0;
    for (size_t v = 1; v <= vars; ++v)
        if (static_cast<size_t>(var_lit_count[v]) > slot_size) beyond_slots += static_cast<size_t>(var_lit_count[v]);
    size_t slotted_size = (vars + 1) * slot_size + beyond_slots;
    bool slotted = literals >= OCC_SLOTS_MIN_LITERALS && slotted_size <= literals + literals * 3 / 4;
    var_pool = map_table<var_occurrence>(slotted ? slotted_size : literals);
    occ_slots = slotted ? var_pool : nullptr;
    var_occurrence* slot = var_pool + (slotted ? (vars + 1) * slot_size : 0);
    for (size_t v = 1; v <= vars; ++v) {
        if (slotted && static_cast<size_t>(var_lit_count[v]) <= slot_size) {
            var_lit[v] = var_pool + v * slot_size;
        } else {
            var_lit[v] = slot;
            slot += var_lit_count[v];
        }
    }
    uint64_t* reach = map_table<uint64_t>(vars + 1);
    // When every clause with literals has the same length (random k-SAT),
    // a variable's sum is that length times its occurrences: the pass then
    // leaves the sums out, and the table is filled from the counts below.
    int uniform = clauses_with_literals > 0 ? clause_lit_count[0] : 0;
    for (int c = 0; c < clauses_with_literals && uniform != 0; ++c)
        if (clause_lit_count[c] != uniform && clause_lit_count[c] != 0) uniform = 0;
    uint64_t* sums = uniform != 0 ? nullptr : reach;

    if (literals < STAGED_COPY_MIN) {
        scatter_literals(clauses_with_literals, [](int v, var_occurrence o) { *var_lit[v]++ = o; }, sums);
    } else {
        // Copied straight to their places, the literals of a big formula
        // land at random in a table far bigger than the cache, a miss for
        // nearly every one. They go there in two steps instead: first into
        // about a thousand runs of neighbouring variables (as many write
        // positions as the cache holds lines for), then run by run to their
        // places, each run's places a small stretch of var_pool. Both steps
        // keep the clause order, so the lists come out the same.
        staged_occurrence* staging = map_table<staged_occurrence>(literals);
        int shift = std::max(0, static_cast<int>(std::bit_width(vars)) - 10);
        std::vector<staged_occurrence*> run_next((vars >> shift) + 1);
        size_t offset = 0;
        size_t runs_started = 0;
        for (size_t v = 1; v <= vars; ++v) {
            while (runs_started <= (v >> shift)) run_next[runs_started++] = staging + offset;
            offset += static_cast<size_t>(var_lit_count[v]);
        }
        scatter_literals(
            clauses_with_literals,
            [&](int v, var_occurrence o) { *run_next[static_cast<size_t>(v) >> shift]++ = staged_occurrence{v, o}; },
            sums);
        for (size_t i = 0; i < literals; ++i) *var_lit[staging[i].var]++ = staging[i].occ;
        release_table(staging);
    }
    if (uniform != 0)
        for (int v = 1; v <= num_vars; ++v)
            reach[v] = static_cast<uint64_t>(uniform) * static_cast<uint64_t>(var_lit_count[v]);

    largest_var_reach = 0;
    for (int v = 1; v <= num_vars; ++v) {
        var_lit[v] -= var_lit_count[v];
        largest_var_reach = std::max(largest_var_reach, reach[v]);
    }
    release_table(reach);
}

uint64_t max_var_reach() { return largest_var_reach; }

void free_memory() {
    for (lit_occurrence* block : clause_blocks) release_table(block);
    std::vector<lit_occurrence*>().swap(clause_blocks);
    clause_block_next = nullptr;
    clause_block_left = 0;
    block_total = 0;
    largest_var_reach = 0;
    release_table(neighbor_pool);
    neighbor_pool = nullptr;
    release_table(var_pool);
    occ_slots = nullptr;
    release_table(clause_lit);
    release_table(clause_lit_count);
    release_table(var_lit);
    release_table(var_lit_count);
    release_table(var_neighbor);
    release_table(var_neighbor_count);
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
    release_table(clause_soft_weight);
    clause_soft_weight = nullptr;
    formula_weighted = false;
    num_hard_clauses = 0;
    total_soft_weight = 0;
    fixed_soft_cost = 0;
    empty_hard_clause = false;
}

}  // namespace minfalse
