#include "formula/check.h"

#include "formula/formula.h"

namespace minfalse {

int64_t count_falsified(const int* values) {
    int64_t falsified = 0;
    for (int c = 0; c < num_clauses; ++c) {
        int j = 0;
        while (j < clause_lit_count[c] && values[clause_lit[c][j].var_index] != static_cast<int>(clause_lit[c][j].is_positive)) ++j;
        if (j == clause_lit_count[c]) ++falsified;
    }
    return falsified;
}

}  // namespace minfalse
