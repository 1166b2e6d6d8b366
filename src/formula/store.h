// Internals shared by the reader and the store; not part of the interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/formula.h"

namespace minfalse {

// Allocates the per-variable and per-clause tables of the store, zeroed.
void allocate_store(size_t var_entries, size_t clause_entries);

// Grows or shrinks the tables of allocate_store from the entries they have
// to the entries given, keeping what fits; grown parts are zeroed. For a
// reader that learns the size of the formula as it goes.
void resize_store(size_t old_var_entries, size_t var_entries, size_t old_clause_entries, size_t clause_entries);

// Room for the n literals of one clause, never moved once written. The
// reader first reserves room for as many literals as its text can hold
// (reserve_clause_space); only the part used is ever touched, and
// finish_store hands the rest back. Should the reservation not be had,
// clauses go to blocks sized as the instance turns out to be.
extern lit_occurrence* clause_block_next;
extern size_t clause_block_left;
lit_occurrence* new_clause_block(size_t n);
inline lit_occurrence* clause_space(size_t n) {
    if (n > clause_block_left) return new_clause_block(n);
    lit_occurrence* out = clause_block_next;
    clause_block_next += n;
    clause_block_left -= n;
    return out;
}
void reserve_clause_space(size_t literals_at_most);

// With clause_lit, clause_lit_count and var_lit_count of the stored clauses
// set (literals clauses 0 to clauses_with_literals - 1 at most, literals in
// total), builds var_lit, and the figure max_var_reach gives.
void finish_store(int clauses_with_literals, size_t literals);

}  // namespace minfalse
