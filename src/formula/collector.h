// The rules every reader applies to a clause, in one place: a repeated
// literal is kept once, a clause holding a literal and its negation is
// dropped, and a literal beyond the variables allowed is refused. A reader
// hands the literals of one clause at a time to collect, then stores the
// clause (or not) where it belongs; the occurrence counts follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formula/formula.h"
#include "formula/store.h"
#include "util/memory.h"

namespace minfalse {

enum clause_verdict {
    CLAUSE_KEPT,          // size() distinct literals, none complementing another
    CLAUSE_TAUTOLOGY,     // holds a literal and its negation: always satisfied
    CLAUSE_OUT_OF_RANGE,  // a literal's variable is above the limit (bad_literal())
};

class clause_collector {
public:
    // Accepts variables 1..max_vars (max_vars >= 0) and stores into f.
    clause_collector(formula& f, int max_vars) : f_(f), limit_(max_vars) {
        lit_mark_ = alloc_table<uint32_t>(static_cast<size_t>(max_vars) + 1);
        temp_lit_ = alloc_table<uint32_t>(static_cast<size_t>(max_vars) + 1);
    }
    ~clause_collector() {
        std::free(lit_mark_);
        std::free(temp_lit_);
    }
    clause_collector(const clause_collector&) = delete;
    clause_collector& operator=(const clause_collector&) = delete;

    // Accepts variables up to max_vars (not below the present limit) from
    // now on; between clauses only.
    void raise_limit(int max_vars) {
        size_t old_size = static_cast<size_t>(limit_) + 1;
        size_t size = static_cast<size_t>(max_vars) + 1;
        lit_mark_ = static_cast<uint32_t*>(checked_realloc(lit_mark_, size, sizeof(uint32_t)));
        std::memset(lit_mark_ + old_size, 0, (size - old_size) * sizeof(uint32_t));
        temp_lit_ = static_cast<uint32_t*>(checked_realloc(temp_lit_, size, sizeof(uint32_t)));
        limit_ = max_vars;
    }
    int limit() const { return limit_; }

    // Reads one clause: next() yields its literals one by one, 0 (or a
    // value the caller has made 0) ending it. Stops at the first literal
    // beyond the limit.
    template <typename NEXT>
    clause_verdict collect(NEXT&& next);

    int size() const { return count_; }
    // The literal refused by the last CLAUSE_OUT_OF_RANGE.
    int32_t bad_literal() const { return bad_literal_; }

    // Stores the clause just collected (CLAUSE_KEPT) as clause index, which
    // follows the last one stored: its literals after those of the clauses
    // before it, its end as the next clause's start (an empty clause
    // counts in num_empty_clauses),
    // and its occurrences in var_lit_count (some of them only by finish).
    void store(int index);

    // After the last clause: the occurrence counts still held are made.
    // Then literals() and clauses_with_literals() are what finish_store
    // takes.
    void finish() {
        int* counts = f_.var_lit_count;
        counts_due_.drain([counts](uint32_t var) { ++counts[var]; });
        counts[0] = 0;  // the changes the ring started with
    }
    size_t literals() const { return literals_; }
    int clauses_with_literals() const { return clauses_with_literals_; }

private:
    // Up to this many literals a clause compares each new literal against
    // those it holds; past it, the marks decide.
    static constexpr int SHORT_CLAUSE = 8;

    formula& f_;
    int limit_;
    // Per variable, the clause serial (times two, plus the sign) in which it
    // was last collected: one lookup decides repeat, complement or new, with
    // the same verdicts as comparing against every literal collected so far.
    // Short clauses compare against their few literals instead, which stays
    // in cache where a lookup in a table of millions of variables would not;
    // a clause switches to the marks once it grows past SHORT_CLAUSE.
    uint32_t* lit_mark_ = nullptr;
    // The literals of the clause at hand, as variable * 2 + 1 when positive
    // (+ 0 when negative): two codes of one variable differ in the lowest
    // bit only, so one XOR tells repeat (0) and complement (1) from others.
    uint32_t* temp_lit_ = nullptr;
    uint32_t serial_ = 0;
    int count_ = 0;
    int32_t bad_literal_ = 0;
    size_t literals_ = 0;
    int clauses_with_literals_ = 0;
    // The occurrence counts of a big formula are met at random: each is
    // made 64 literals after its literal is read. The ring starts on entry
    // 0, which is not a variable and is cleared after.
    delay_ring<uint32_t, 64> counts_due_;
};

template <typename NEXT>
inline clause_verdict clause_collector::collect(NEXT&& next) {
    // Locals, not members, in the loop: the stores into the tables could
    // otherwise alias the members and force them back to memory.
    uint32_t* const temp_lit = temp_lit_;
    uint32_t* const lit_mark = lit_mark_;
    const int64_t limit = limit_;
    const uint32_t serial = ++serial_;
    int count = 0;
    bool tautology = false;
    for (;;) {
        int32_t lit = next();
        if (lit == 0) break;
        int64_t var = lit < 0 ? -static_cast<int64_t>(lit) : lit;
        if (var > limit) {
            count_ = count;
            bad_literal_ = lit;
            return CLAUSE_OUT_OF_RANGE;
        }
        if (tautology) continue;  // the clause is dropped anyway
        uint32_t positive = lit > 0 ? 1u : 0u;
        uint32_t code = (static_cast<uint32_t>(var) << 1) | positive;
        if (count < SHORT_CLAUSE) {
            // The literals collected so far are of distinct variables: at
            // most one can match.
            int j = 0;
            while (j < count && (temp_lit[j] ^ code) > 1) ++j;
            if (j < count) {
                if (temp_lit[j] != code) tautology = true;
                continue;  // a repeat is dropped; a complement dooms the clause
            }
            temp_lit[count++] = code;
            continue;
        }
        if (count == SHORT_CLAUSE) {
            // A long clause: from here on the marks decide.
            for (int j = 0; j < count; ++j) lit_mark[temp_lit[j] >> 1] = (serial << 1) | (temp_lit[j] & 1u);
        }
        uint32_t mark = lit_mark[var];
        if ((mark >> 1) == serial) {
            if ((mark & 1u) != positive) tautology = true;
            continue;  // a repeat is dropped; a complement dooms the clause
        }
        lit_mark[var] = (serial << 1) | positive;
        temp_lit[count++] = code;
    }
    count_ = count;
    return tautology ? CLAUSE_TAUTOLOGY : CLAUSE_KEPT;
}

inline void clause_collector::store(int index) {
    int count = count_;
    // Clauses are stored in index order, so the clause's start is already
    // set (by the clause before it, or as entry 0): its end is the next
    // clause's start.
    set_clause_start(f_, static_cast<size_t>(index) + 1, literals_ + static_cast<size_t>(count));
    if (count == 0) {
        ++f_.num_empty_clauses;
        return;
    }
    const uint32_t* temp_lit = temp_lit_;
    lit_occurrence* out = clause_space(f_, static_cast<size_t>(count));
    int* const counts = f_.var_lit_count;
    for (int j = 0; j < count; ++j) {
        uint32_t var = temp_lit[j] >> 1;
        out[j] = lit_occurrence{temp_lit[j] & 1u, var};
        ++counts[counts_due_.swap(var)];
        __builtin_prefetch(&counts[var], 1);
    }
    literals_ += static_cast<size_t>(count);
    clauses_with_literals_ = index + 1;
}

}  // namespace minfalse
