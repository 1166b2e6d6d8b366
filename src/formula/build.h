// A weighted formula made from clauses in memory (a library's), into the
// same store, by the same rules for a clause (collector.h: repeats kept
// once, tautologies dropped) and for weights (wcnf.h: weight 0 dropped, an
// empty hard clause sets empty_hard_clause, an empty soft clause is a fixed
// cost) as the WCNF text of those clauses would be read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/collector.h"
#include "formula/formula.h"

namespace minfalse {

class weighted_builder {
public:
    // Clears f for a formula over variables 1..vars (vars <= MAX_VARS - 1)
    // of at most `clauses` clauses (< MAX_CLAUSES) holding at most
    // `literals` literals in all.
    weighted_builder(formula& f, int vars, size_t clauses, size_t literals);

    // One clause: weight HARD_CLAUSE, or a soft weight from 0 to 2^63 - 1
    // (the caller keeps the soft total below 2^63). Every literal's variable
    // is within 1..vars; a literal beyond throws std::logic_error.
    void add(const int32_t* lits, size_t n, int64_t weight);

    // After the last clause: the occurrence lists, the neighbour lists and
    // the weight limits, as a reader ends.
    void finish();

private:
    static formula& cleared(formula& f, int vars, size_t clauses, size_t literals);
    formula& f_;
    int vars_;
    size_t clause_entries_;
    clause_collector collector_;
};

}  // namespace minfalse
