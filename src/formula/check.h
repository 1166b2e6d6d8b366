// An independent recount of an assignment against the stored formula, for
// the self-check of the closing block: it reads the clauses' literals only,
// none of the search's incremental bookkeeping.
#pragma once

#include <cstdint>

#include "formula/formula.h"

namespace minfalse {

// Clauses falsified by values (entry v for variable v, 0 or 1); an empty
// clause always counts.
int64_t count_falsified(const formula& f, const int* values);

// A weighted formula: the given weight of the soft clauses values falsifies,
// plus fixed_soft_cost; *hard_falsified gets the number of falsified hard
// clauses.
int64_t weighted_cost(const formula& f, const int* values, int64_t* hard_falsified);

}  // namespace minfalse
