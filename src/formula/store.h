// Internals shared by the readers and the store; not part of the interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/formula.h"

namespace minfalse {

// Allocates the per-variable and per-clause tables of the store, zeroed.
void allocate_store(formula& f, size_t var_entries, size_t clause_entries);

// Grows or shrinks the tables of allocate_store from the entries they have
// to the entries given, keeping what fits; grown parts are zeroed. For a
// reader that learns the size of the formula as it goes.
void resize_store(formula& f, size_t old_var_entries, size_t var_entries, size_t old_clause_entries,
                  size_t clause_entries);

// Room for the n literals of one clause, never moved once written. The
// reader first reserves room for as many literals as its text can hold
// (reserve_clause_space); only the part used is ever touched, and
// finish_store hands the rest back. Should the reservation not be had,
// clauses go to blocks sized as the instance turns out to be.
lit_occurrence* new_clause_block(formula& f, size_t n);
// Records that the clauses before c hold end literals together: the start
// of clause c. A formula past 2^32 literals moves to 64-bit offsets.
void widen_clause_starts(formula& f);
inline void set_clause_start(formula& f, size_t c, size_t end) {
    if (f.clause_start32 != nullptr && end > UINT32_MAX) widen_clause_starts(f);
    if (f.clause_start32 != nullptr)
        f.clause_start32[c] = static_cast<uint32_t>(end);
    else
        f.clause_start64[c] = end;
}
inline lit_occurrence* clause_space(formula& f, size_t n) {
    if (n > f.clause_block_left) return new_clause_block(f, n);
    lit_occurrence* out = f.clause_block_next;
    f.clause_block_next += n;
    f.clause_block_left -= n;
    return out;
}
void reserve_clause_space(formula& f, size_t literals_at_most);

// With the clause starts and var_lit_count of the stored clauses set
// (literals in clauses 0 to clauses_with_literals - 1 at most, literals in
// total), joins the literal blocks into one, gives every clause after the
// last stored its (empty) place, and builds var_lit, the figure max_var_reach gives, and the neighbour
// lists of a formula that fits the cache.
void finish_store(formula& f, int clauses_with_literals, size_t literals);

// The given weights' table of a weighted formula, entries clauses, zeroed:
// 32-bit until a soft weight needs more (set_soft_weight).
void allocate_soft_weights(formula& f, size_t entries);
// Grows or shrinks it, keeping what fits.
void resize_soft_weights(formula& f, size_t entries);
void widen_soft_weights(formula& f);
// Clause c's given weight (HARD_CLAUSE for a hard clause).
inline void set_soft_weight(formula& f, size_t c, int64_t weight) {
    if (f.soft_weight32 != nullptr && weight > INT32_MAX) widen_soft_weights(f);
    if (f.soft_weight32 != nullptr)
        f.soft_weight32[c] = static_cast<int32_t>(weight);
    else
        f.soft_weight64[c] = weight;
}

// Builds var_neighbor/var_neighbor_count when the flips of a search will
// walk them (has_neighbor_lists): a formula of fewer than
// LARGE_FORMULA_CLAUSES clauses whose lists stay short.
void build_neighbor_lists_if_worth(formula& f);

// Sets clause_weight_limit of a weighted formula, once its clauses and
// max_var_reach are known.
void set_weight_limits(formula& f);

}  // namespace minfalse
