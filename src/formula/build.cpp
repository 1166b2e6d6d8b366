/*
 * Fills a formula's store clause by clause: the constructor sizes the tables, add passes each
 * clause through the collector and stores the survivors under consecutive indices, and finish
 * completes the tables.
 */
#include "formula/build.h"

#include <stdexcept>
#include <string>

#include "formula/store.h"
#include "util/memory.h"

namespace minfalse {

formula& weighted_builder::cleared(formula& f, int vars, size_t clauses, size_t literals) {
    f.clear();
    f.formula_weighted = true;
    allocate_store(f, static_cast<size_t>(vars) + 1, clauses + 1);
    allocate_soft_weights(f, clauses + 1);
    reserve_clause_space(f, literals + 1);
    return f;
}

weighted_builder::weighted_builder(formula& f, int vars, size_t clauses, size_t literals)
    : f_(cleared(f, vars, clauses, literals)), vars_(vars), clause_entries_(clauses + 1), collector_(f, vars) {}

void weighted_builder::add(const int32_t* lits, size_t n, int64_t weight) {
    size_t at = 0;
    // A 0 inside lits ends the clause early, just as running out of literals does.
    const clause_verdict verdict = collector_.collect([&]() -> int32_t { return at < n ? lits[at++] : 0; });
    if (verdict == CLAUSE_OUT_OF_RANGE)
        throw std::logic_error("weighted_builder: literal " + std::to_string(collector_.bad_literal()) +
                               " beyond variable " + std::to_string(vars_));
    const bool hard = weight == HARD_CLAUSE;
    if (verdict == CLAUSE_TAUTOLOGY || weight == 0) return;
    // An empty clause takes no index: a soft one of weight 5 only adds 5 to fixed_soft_cost.
    if (collector_.size() == 0) {
        if (hard) f_.empty_hard_clause = true;
        else f_.fixed_soft_cost += weight;
        return;
    }
    // Announced for 3 clauses, clause_entries_ is 4: a fourth stored clause finds 3 + 1 >= 4 and
    // throws, while dropped and empty ones use no entry.
    if (static_cast<size_t>(f_.num_clauses) + 1 >= clause_entries_)
        throw std::logic_error("weighted_builder: more clauses than announced");
    const int index = f_.num_clauses++;
    collector_.store(index);
    set_soft_weight(f_, static_cast<size_t>(index), weight);
    if (hard) {
        ++f_.num_hard_clauses;
    } else {
        f_.total_soft_weight += weight;
    }
}

void weighted_builder::finish() {
    // Must come before finish_store: it makes the occurrence counts the collector still holds
    // back.
    collector_.finish();
    f_.num_vars = vars_;
    finish_store(f_, collector_.clauses_with_literals(), collector_.literals());
    set_weight_limits(f_);
}

}  // namespace minfalse
