// Internals shared by the reader and the store; not part of the interface.
#pragma once

#include <cstddef>

#include "formula/formula.h"

// Allocates the per-variable and per-clause tables of the store, zeroed.
void allocate_store(size_t var_entries, size_t clause_entries);

// Room for the n literals of one clause. Clauses are stored in blocks sized
// as the instance turns out to be, so that memory follows what the file holds
// rather than a guess from its size, and nothing is moved once written.
lit_occurrence* clause_space(size_t n);

// With clause_lit, clause_lit_count and var_lit_count of the stored clauses
// set (literals clauses 0 to clauses_with_literals - 1 at most, literals in
// total), builds var_lit.
void finish_store(int clauses_with_literals, size_t literals);
