/*
 * Recounts the falsified clauses, or their weighted cost, by walking each clause's literals until
 * one agrees with the assignment.
 */
#include "formula/check.h"

#include "formula/formula.h"

namespace minfalse {

namespace {

bool falsified(const formula& f, int c, const int* values) {
    const lit_occurrence* lit = f.literal_pool + f.clause_start(c);
    const lit_occurrence* end = f.literal_pool + f.clause_start(c + 1);
    while (lit != end && values[lit->var_index] != static_cast<int>(lit->is_positive)) ++lit;
    // Reaching the end means no literal held; an empty clause starts at its end and so counts as
    // falsified.
    return lit == end;
}

}  // namespace

int64_t count_falsified(const formula& f, const int* values) {
    int64_t count = 0;
    for (int c = 0; c < f.num_clauses; ++c) count += falsified(f, c, values) ? 1 : 0;
    return count;
}

int64_t weighted_cost(const formula& f, const int* values, int64_t* hard_falsified) {
    // Empty clauses that weighted_builder kept out of the index are visible only in these two
    // fields, not to the loop.
    int64_t cost = f.fixed_soft_cost;
    *hard_falsified = f.empty_hard_clause ? 1 : 0;
    for (int c = 0; c < f.num_clauses; ++c) {
        if (!falsified(f, c, values)) continue;
        if (f.clause_soft_weight[c] == HARD_CLAUSE)
            ++*hard_falsified;
        else
            cost += f.clause_soft_weight[c];
    }
    return cost;
}

}  // namespace minfalse
