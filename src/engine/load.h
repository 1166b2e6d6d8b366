// A formula store's clauses into a SAT side (sat_layer or core_engine), as
// the local search sees them (tautologies and weight-0 clauses dropped):
// hard clauses as they are, soft ones with their weights, the empty soft
// clauses as one fixed cost; a CNF formula's clauses all soft, of weight 1.
// Gives the literals loaded (the SAT side's share of the work of loading).
#pragma once

#include <vector>

#include "formula/formula.h"

namespace minfalse {

// Thrown by load_formula when its check asks it to stop: the side is left
// between two clauses, whole, for its owner to free.
struct load_cut {};

// check() is asked every 4096 clauses whether to stop (the memory budget).
template <class Side, class Check>
size_t load_formula(const formula& f, Side& side, Check&& check) {
    size_t softs = f.fixed_soft_cost > 0 ? 1 : 0, soft_literals = 0;
    for (int c = 0; c < f.num_clauses; ++c) {
        if (f.formula_weighted && f.clause_soft_weight[c] == HARD_CLAUSE) continue;
        ++softs;
        soft_literals += static_cast<size_t>(f.clause_lit_count[c]);
    }
    side.reserve(f.num_vars, softs, soft_literals);
    std::vector<int> lits;
    size_t loaded = 0;
    for (int c = 0; c < f.num_clauses; ++c) {
        if ((c & 4095) == 4095 && check()) throw load_cut{};
        lits.clear();
        for (int j = 0; j < f.clause_lit_count[c]; ++j) {
            const lit_occurrence& o = f.clause_lit[c][j];
            const int v = static_cast<int>(o.var_index);
            lits.push_back(o.is_positive ? v : -v);
        }
        loaded += lits.size();
        const int64_t weight = f.formula_weighted ? f.clause_soft_weight[c] : 1;
        if (weight == HARD_CLAUSE)
            side.add_hard(lits.data(), static_cast<int>(lits.size()));
        else
            side.add_soft(lits.data(), static_cast<int>(lits.size()), weight);
    }
    if (f.fixed_soft_cost > 0) side.add_soft(nullptr, 0, f.fixed_soft_cost);
    return loaded;
}

template <class Side>
size_t load_formula(const formula& f, Side& side) {
    return load_formula(f, side, [] { return false; });
}

}  // namespace minfalse
