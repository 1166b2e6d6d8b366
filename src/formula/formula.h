// The formula store: the clauses of an instance, the occurrences of every
// variable, and what is derived from them alone (the neighbour lists, the
// weight limits of a weighted formula). A reader fills it (build_instance,
// parse_dimacs, parse_wcnf); after that nothing changes it until clear or
// the next reading, so any number of searches can read one formula at once.
// Each formula owns its tables and releases them when cleared or destroyed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace minfalse {

// Capacities: an instance may declare at most MAX_VARS - 1 variables and
// MAX_CLAUSES - 1 clauses. The tables themselves are sized to the instance.
constexpr int MAX_VARS = 10000010;
constexpr int MAX_CLAUSES = 41000050;

// One literal of a clause. Four bytes: every literal is stored twice (by
// clause and by variable), so the clause is known from where the literal
// is kept, and the word is var_index * 2 + is_positive.
struct lit_occurrence {
    uint32_t is_positive : 1;  // 1 for v, 0 for -v
    uint32_t var_index : 31;
};
static_assert(sizeof(lit_occurrence) == 4 && MAX_VARS < (1 << 30));

// One occurrence of a variable, as a flip reads it: the variable is known,
// so four bytes hold the clause and the sign, and a list of sixteen is one
// cache line. The word is clause_index * 2 + is_positive (occurrence_code).
struct var_occurrence {
    uint32_t is_positive : 1;  // 1 for v, 0 for -v
    uint32_t clause_index : 31;
};
static_assert(sizeof(var_occurrence) == 4 && MAX_CLAUSES < (1 << 30));
// (The first field takes the low bit, as the x86-64 and AArch64 ABIs lay
// out bit-fields; a reader test checks it.)
inline uint32_t occurrence_code(var_occurrence o) { return std::bit_cast<uint32_t>(o); }

// In a large formula whose variables mostly occur up to OCC_SLOT_SIZE times,
// each such variable's occurrences take a slot of their own (see occ_slots).
constexpr int OCC_SLOT_SIZE = 16;

// Formulas of at least this many clauses outgrow the cache: a flip then
// meets the neighbours of the flipped variable by walking its clauses,
// whose records it reads anyway, and the formula keeps no neighbour lists.
constexpr int LARGE_FORMULA_CLAUSES = 1 << 15;

// A soft clause's given weight in clause_soft_weight, or HARD_CLAUSE.
constexpr int64_t HARD_CLAUSE = -1;

// The readers' scale of clause_weight_limit: a soft clause's limit is 1 plus
// this times its given weight over the average soft weight.
constexpr int64_t SOFT_LIMIT_SCALE = 300;

struct formula;

// formula::clause_soft_weight[c]: the given weight of clause c, or
// HARD_CLAUSE.
class clause_weight_view {
public:
    explicit clause_weight_view(const formula& f) : f_(f) {}
    inline int64_t operator[](std::ptrdiff_t c) const;

private:
    const formula& f_;
};

// formula::clause_lit[c]: where clause c's literals start.
class clause_literal_view {
public:
    explicit clause_literal_view(const formula& f) : f_(f) {}
    inline const lit_occurrence* operator[](std::ptrdiff_t c) const;

private:
    const formula& f_;
};

// formula::clause_lit_count[c]: how many literals clause c holds.
class clause_length_view {
public:
    explicit clause_length_view(const formula& f) : f_(f) {}
    inline int operator[](std::ptrdiff_t c) const;

private:
    const formula& f_;
};

struct formula {
    // Never negative: a negative declared count is stored as 0.
    int num_vars = 0;     // variables are 1..num_vars
    int num_clauses = 0;  // stored clauses are 0..num_clauses-1
    int num_empty_clauses = 0;  // stored clauses with no literal

    // Weighted formulas (read from WCNF). A CNF formula leaves them as they
    // are here: formula_weighted false, no soft weights, nothing
    // hard. In a weighted formula every stored clause is hard or soft:
    // clause_soft_weight[c] is the weight of soft clause c (1 to 2^63-1), or
    // HARD_CLAUSE. Soft clauses of weight 0 are not stored; empty soft
    // clauses are not stored either, their weight goes to fixed_soft_cost
    // (every assignment pays it); an empty hard clause sets
    // empty_hard_clause (no assignment is feasible) and is not stored.
    bool formula_weighted = false;
    // Read as clause_soft_weight[c]; kept in 32 bits per clause while every
    // soft weight fits (soft_weight32, HARD_CLAUSE as -1), in 64 bits once
    // one does not (soft_weight64; the other is then null). Both are null
    // in a CNF formula.
    clause_weight_view clause_soft_weight{*this};
    int32_t* soft_weight32 = nullptr;
    int64_t* soft_weight64 = nullptr;
    size_t soft_weight_entries = 0;
    bool has_soft_weights() const { return soft_weight32 != nullptr || soft_weight64 != nullptr; }
    int num_hard_clauses = 0;
    int64_t total_soft_weight = 0;  // of the stored soft clauses, below 2^63
    int64_t fixed_soft_cost = 0;
    bool empty_hard_clause = false;
    // Weighted formulas: per clause, the dynamic weight a weighting step
    // stops raising it at (set_weight_limits). For a soft clause a limit
    // that grows with its given weight relative to the average soft weight;
    // for a hard clause a cap that keeps every score within 32 bits (no
    // variable's clauses can then weigh 2^31 together). Null otherwise.
    // (The weight update reads it for every falsified clause: a limit
    // computed from the given weight there, in place of the table, cost a
    // sixth of the flips of a small weighted formula.)
    int* clause_weight_limit = nullptr;

    // Per clause: its literals in the order they first occur in the file,
    // clause_lit[c][0] to clause_lit[c][clause_lit_count[c] - 1]. Both are
    // read from clause_start (below): the clauses' literals lie back to
    // back in clause order, so one offset per clause tells where a clause
    // starts and, with the next one, how long it is, in 4 bytes where a
    // pointer and a length took 12.
    clause_literal_view clause_lit{*this};
    clause_length_view clause_lit_count{*this};

    // Per variable: its occurrences, by ascending clause number.
    var_occurrence** var_lit = nullptr;
    int* var_lit_count = nullptr;
    // In a large formula whose variables mostly occur up to OCC_SLOT_SIZE
    // times, var_lit[v] of such a variable is occ_slots + v * OCC_SLOT_SIZE:
    // where a flip's variable keeps its occurrences is known from the
    // variable alone, without waiting for var_lit[v] to arrive from memory.
    // Null otherwise.
    const var_occurrence* occ_slots = nullptr;
    // v's slot (only while occ_slots is set).
    const var_occurrence* occ_slot(int v) const { return occ_slots + static_cast<std::ptrdiff_t>(v) * OCC_SLOT_SIZE; }

    // Per variable: the variables sharing a clause with it, each once,
    // walked by var_neighbor_count. Built with the store for formulas that
    // fit the cache (has_neighbor_lists); on larger ones a flip meets the
    // same variables in the same order by walking the flipped variable's
    // clauses, which it reads anyway, and both tables are null.
    int** var_neighbor = nullptr;
    int* var_neighbor_count = nullptr;
    bool has_neighbor_lists() const { return neighbor_pool != nullptr; }

    // The most literals the clauses of one variable hold together (the sum
    // of their lengths), over all variables; 0 for a formula without
    // literals.
    uint64_t max_var_reach() const { return largest_var_reach; }

    formula() = default;
    formula(const formula&) = delete;
    formula& operator=(const formula&) = delete;
    ~formula() { clear(); }

    // Releases every table and puts every figure back to an empty formula.
    void clear();

    // (Re)builds var_neighbor/var_neighbor_count, whatever their size.
    void build_neighbor_relation();

    // What the readers fill and the store functions (store.h) keep: the
    // clauses' literals go to blocks, stored back to back (one reservation,
    // as a rule; finish_store joins several into one), and the occurrences
    // of all variables to one array: clause_lit[c] and var_lit[v] point
    // into these. Clause c's literals are literal_pool[clause_start(c)] up
    // to literal_pool[clause_start(c + 1)], the offsets 32-bit while the
    // formula has fewer than 2^32 literals (clause_start32), 64-bit past
    // that (clause_start64; the other is then null). Entry 0 is 0.
    size_t clause_start(std::ptrdiff_t c) const { return clause_start32 != nullptr ? clause_start32[c] : clause_start64[c]; }
    lit_occurrence* literal_pool = nullptr;
    uint32_t* clause_start32 = nullptr;
    uint64_t* clause_start64 = nullptr;
    size_t clause_start_entries = 0;
    std::vector<lit_occurrence*> clause_blocks;
    std::vector<size_t> clause_block_used;  // of each block but the last
    lit_occurrence* clause_block_next = nullptr;
    size_t clause_block_left = 0;
    size_t block_total = 0;
    var_occurrence* var_pool = nullptr;
    int* neighbor_pool = nullptr;  // all neighbour lists back to back
    uint64_t largest_var_reach = 0;
};

inline const lit_occurrence* clause_literal_view::operator[](std::ptrdiff_t c) const {
    return f_.literal_pool + f_.clause_start(c);
}

inline int clause_length_view::operator[](std::ptrdiff_t c) const {
    return static_cast<int>(f_.clause_start(c + 1) - f_.clause_start(c));
}

inline int64_t clause_weight_view::operator[](std::ptrdiff_t c) const {
    return f_.soft_weight32 != nullptr ? f_.soft_weight32[c] : f_.soft_weight64[c];
}

// The limits of clause_weight_limit at another scale of the soft clauses'
// limits (the hard clauses' cap is the same), into limits (num_clauses
// entries): for a search that tunes how far soft weights rise, without
// changing the formula that other searches read.
void weight_limits_at(const formula& f, int64_t soft_limit_scale, int* limits);

// Outcome of reading an instance.
enum parse_status {
    PARSE_OK,
    PARSE_TOO_MANY_VARS,     // num_vars above MAX_VARS - 1
    PARSE_TOO_MANY_CLAUSES,  // num_clauses above MAX_CLAUSES - 1
    PARSE_NO_PROBLEM_LINE,   // no line starting with 'p' (WCNF: nor any clause line)
    PARSE_LITERAL_OUT_OF_RANGE,
    PARSE_MALFORMED,  // (WCNF) a rule of the format broken; the detail says which, where
};


}  // namespace minfalse
