#include "formula/check.h"

#include "formula/formula.h"

namespace minfalse {

namespace {

bool falsified(int c, const int* values) {
    int j = 0;
    while (j < clause_lit_count[c] && values[clause_lit[c][j].var_index] != static_cast<int>(clause_lit[c][j].is_positive)) ++j;
    return j == clause_lit_count[c];
}

}  // namespace

int64_t count_falsified(const int* values) {
    int64_t count = 0;
    for (int c = 0; c < num_clauses; ++c) count += falsified(c, values) ? 1 : 0;
    return count;
}

int64_t weighted_cost(const int* values, int64_t* hard_falsified) {
    int64_t cost = fixed_soft_cost;
    *hard_falsified = empty_hard_clause ? 1 : 0;
    for (int c = 0; c < num_clauses; ++c) {
        if (!falsified(c, values)) continue;
        if (clause_soft_weight[c] == HARD_CLAUSE)
            ++*hard_falsified;
        else
            cost += clause_soft_weight[c];
    }
    return cost;
}

}  // namespace minfalse
