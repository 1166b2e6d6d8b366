// Internals shared by the reader and the store; not part of the interface.
#pragma once

#include <cstddef>
#include <vector>

#include "formula/formula.h"

// Allocates the per-variable and per-clause tables of the store, zeroed.
void allocate_store(size_t var_entries, size_t clause_entries);

// Takes the literals of the stored clauses (clause by clause, in order, with
// clause_lit_count and var_lit_count already set) and builds clause_lit and
// var_lit over them.
void finish_store(std::vector<lit_occurrence>& clause_pool);
