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

// Each new block holds a quarter of what the earlier ones hold together
// (within these bounds, and at least the clause at hand): the unused tail of
// the last block stays under a fifth of the whole.
constexpr size_t MIN_CLAUSE_BLOCK = size_t{1} << 12;
constexpr size_t MAX_CLAUSE_BLOCK = size_t{1} << 24;

void allocate_store(formula& f, size_t var_entries, size_t clause_entries) {
    // One more start than clauses: the last clause's end.
    f.clause_start32 = map_table<uint32_t>(clause_entries + 1);
    f.clause_start_entries = clause_entries + 1;
    f.var_lit = map_table<var_occurrence*>(var_entries);
    f.var_lit_count = map_table<int>(var_entries);
    // The neighbour lists' tables come with the lists (neighbors.cpp),
    // which most large formulas never get.
}

namespace {

template <typename T>
void resize_zeroed(T*& table, size_t old_n, size_t n) {
    table = resize_table(table, n);
    if (n > old_n) std::memset(static_cast<void*>(table + old_n), 0, (n - old_n) * sizeof(T));
}

}  // namespace

void resize_store(formula& f, size_t old_var_entries, size_t var_entries, size_t old_clause_entries,
                  size_t clause_entries) {
    if (f.clause_start32 != nullptr)
        resize_zeroed(f.clause_start32, old_clause_entries + 1, clause_entries + 1);
    else
        resize_zeroed(f.clause_start64, old_clause_entries + 1, clause_entries + 1);
    f.clause_start_entries = clause_entries + 1;
    resize_zeroed(f.var_lit, old_var_entries, var_entries);
    resize_zeroed(f.var_lit_count, old_var_entries, var_entries);
}

namespace {

// A 32-bit table of n entries made 64-bit, each value kept.
template <typename Narrow, typename Wide>
void widen_table(Narrow*& narrow, Wide*& wide, size_t n) {
    wide = map_table<Wide>(n);
    for (size_t c = 0; c < n; ++c) wide[c] = narrow[c];
    release_table(narrow);
    narrow = nullptr;
}

}  // namespace

void widen_clause_starts(formula& f) { widen_table(f.clause_start32, f.clause_start64, f.clause_start_entries); }

void allocate_soft_weights(formula& f, size_t entries) {
    f.soft_weight32 = map_table<int32_t>(entries);
    f.soft_weight_entries = entries;
}

void resize_soft_weights(formula& f, size_t entries) {
    if (f.soft_weight32 != nullptr)
        f.soft_weight32 = resize_table(f.soft_weight32, entries);
    else
        f.soft_weight64 = resize_table(f.soft_weight64, entries);
    f.soft_weight_entries = entries;
}

void widen_soft_weights(formula& f) { widen_table(f.soft_weight32, f.soft_weight64, f.soft_weight_entries); }

void reserve_clause_space(formula& f, size_t literals_at_most) {
    if (literals_at_most == 0 || literals_at_most > SIZE_MAX / sizeof(lit_occurrence)) return;
    void* room = map_table_bytes_or_null(literals_at_most * sizeof(lit_occurrence));
    if (room == nullptr) return;  // the blocks will do
    f.clause_block_next = static_cast<lit_occurrence*>(room);
    if (f.clause_blocks.empty()) f.literal_pool = f.clause_block_next;
    f.clause_blocks.push_back(f.clause_block_next);
    f.clause_block_left = literals_at_most;
    f.block_total += literals_at_most;
}

lit_occurrence* new_clause_block(formula& f, size_t n) {
    size_t size = std::max(n, std::clamp(f.block_total / 4, MIN_CLAUSE_BLOCK, MAX_CLAUSE_BLOCK));
    if (!f.clause_blocks.empty())
        f.clause_block_used.push_back(static_cast<size_t>(f.clause_block_next - f.clause_blocks.back()));
    f.clause_block_next = map_table<lit_occurrence>(size);
    if (f.clause_blocks.empty()) f.literal_pool = f.clause_block_next;
    f.clause_blocks.push_back(f.clause_block_next);
    f.clause_block_left = size;
    f.block_total += size;
    return clause_space(f, n);
}

namespace {

// Hands each literal of the clauses, clause by clause, to place(v, o) as
// occurrence o of its variable v, and when reach is given adds each
// clause's length to its variables' entries.
template <typename PLACE>
void scatter_literals(const formula& f, int clauses, PLACE place, uint64_t* reach) {
    for (int c = 0; c < clauses; ++c) {
        const lit_occurrence* lits = f.clause_lit[c];
        int k = f.clause_lit_count[c];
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

void finish_store(formula& f, int clauses_with_literals, size_t literals) {
    // The last block gives back what it did not fill (a reservation, most
    // of itself); a table that shrinks stays in place.
    if (!f.clause_blocks.empty()) {
        lit_occurrence* last = f.clause_blocks.back();
        size_t used = static_cast<size_t>(f.clause_block_next - last);
        resize_table(last, used > 0 ? used : 1);
        f.clause_block_left = 0;
        f.clause_block_used.push_back(used);
    }
    // Several blocks (the reservation was not had) are joined into one, in
    // their order, which is the clauses' order: the clause starts count
    // the literals of all clauses before, across the blocks.
    if (f.clause_blocks.size() > 1) {
        lit_occurrence* joined = map_table<lit_occurrence>(std::max<size_t>(literals, 1));
        size_t at = 0;
        for (size_t b = 0; b < f.clause_blocks.size(); ++b) {
            std::memcpy(static_cast<void*>(joined + at), f.clause_blocks[b], f.clause_block_used[b] * sizeof(lit_occurrence));
            at += f.clause_block_used[b];
            release_table(f.clause_blocks[b]);
        }
        f.clause_blocks.assign(1, joined);
        f.literal_pool = joined;
    }
    std::vector<size_t>().swap(f.clause_block_used);
    f.clause_block_next = nullptr;
    // Declared clauses never stored (a CNF file that ends early) are empty.
    for (size_t c = static_cast<size_t>(clauses_with_literals) + 1; c <= static_cast<size_t>(f.num_clauses); ++c)
        set_clause_start(f, c, literals);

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
    size_t vars = static_cast<size_t>(f.num_vars);
    const size_t slot_size = OCC_SLOT_SIZE;
    size_t beyond_slots = 0;
    for (size_t v = 1; v <= vars; ++v)
        if (static_cast<size_t>(f.var_lit_count[v]) > slot_size) beyond_slots += static_cast<size_t>(f.var_lit_count[v]);
    size_t slotted_size = (vars + 1) * slot_size + beyond_slots;
    bool slotted = literals >= OCC_SLOTS_MIN_LITERALS && slotted_size <= literals + literals * 3 / 4;
    f.var_pool = map_table<var_occurrence>(slotted ? slotted_size : literals);
    f.occ_slots = slotted ? f.var_pool : nullptr;
    var_occurrence* slot = f.var_pool + (slotted ? (vars + 1) * slot_size : 0);
    for (size_t v = 1; v <= vars; ++v) {
        if (slotted && static_cast<size_t>(f.var_lit_count[v]) <= slot_size) {
            f.var_lit[v] = f.var_pool + v * slot_size;
        } else {
            f.var_lit[v] = slot;
            slot += f.var_lit_count[v];
        }
    }
    uint64_t* reach = map_table<uint64_t>(vars + 1);
    // When every clause with literals has the same length (random k-SAT),
    // a variable's sum is that length times its occurrences: the pass then
    // leaves the sums out, and the table is filled from the counts below.
    int uniform = clauses_with_literals > 0 ? f.clause_lit_count[0] : 0;
    for (int c = 0; c < clauses_with_literals && uniform != 0; ++c)
        if (f.clause_lit_count[c] != uniform && f.clause_lit_count[c] != 0) uniform = 0;
    uint64_t* sums = uniform != 0 ? nullptr : reach;

    if (literals < STAGED_COPY_MIN) {
        scatter_literals(f, clauses_with_literals, [&f](int v, var_occurrence o) { *f.var_lit[v]++ = o; }, sums);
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
            offset += static_cast<size_t>(f.var_lit_count[v]);
        }
        scatter_literals(
            f, clauses_with_literals,
            [&](int v, var_occurrence o) { *run_next[static_cast<size_t>(v) >> shift]++ = staged_occurrence{v, o}; },
            sums);
        for (size_t i = 0; i < literals; ++i) *f.var_lit[staging[i].var]++ = staging[i].occ;
        release_table(staging);
    }
    if (uniform != 0)
        for (int v = 1; v <= f.num_vars; ++v)
            reach[v] = static_cast<uint64_t>(uniform) * static_cast<uint64_t>(f.var_lit_count[v]);

    f.largest_var_reach = 0;
    for (int v = 1; v <= f.num_vars; ++v) {
        f.var_lit[v] -= f.var_lit_count[v];
        f.largest_var_reach = std::max(f.largest_var_reach, reach[v]);
    }
    release_table(reach);
    build_neighbor_lists_if_worth(f);
}

void formula::clear() {
    // Each table goes back and its pointer with it, so that clearing twice
    // (or destroying a cleared formula) releases nothing twice.
    auto drop = [](auto*& table) {
        release_table(const_cast<void*>(static_cast<const void*>(table)));
        table = nullptr;
    };
    for (lit_occurrence* block : clause_blocks) release_table(block);
    std::vector<lit_occurrence*>().swap(clause_blocks);
    clause_block_next = nullptr;
    clause_block_left = 0;
    block_total = 0;
    largest_var_reach = 0;
    drop(neighbor_pool);
    drop(var_pool);
    occ_slots = nullptr;  // inside var_pool
    std::vector<size_t>().swap(clause_block_used);
    literal_pool = nullptr;  // the first block
    drop(clause_start32);
    drop(clause_start64);
    clause_start_entries = 0;
    drop(var_lit);
    drop(var_lit_count);
    drop(var_neighbor);
    drop(var_neighbor_count);
    drop(soft_weight32);
    drop(soft_weight64);
    soft_weight_entries = 0;
    drop(clause_weight_limit);
    num_vars = 0;
    num_clauses = 0;
    num_empty_clauses = 0;
    formula_weighted = false;
    num_hard_clauses = 0;
    total_soft_weight = 0;
    fixed_soft_cost = 0;
    empty_hard_clause = false;
}

}  // namespace minfalse
