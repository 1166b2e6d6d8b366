// The formula store: the clauses of the instance, the occurrences of every
// variable, and the neighbour lists derived from them. Filled once by
// build_instance, read-only afterwards, released by free_memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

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

// Never negative: a negative declared count is stored as 0.
extern int num_vars;     // variables are 1..num_vars
extern int num_clauses;  // stored clauses are 0..num_clauses-1
extern int num_empty_clauses;  // stored clauses with no literal

// Weighted formulas (read from WCNF). A CNF file leaves them as they are
// here: formula_weighted false, clause_soft_weight null, nothing hard.
// In a weighted formula every stored clause is hard or soft:
// clause_soft_weight[c] is the weight of soft clause c (1 to 2^63-1), or
// HARD_CLAUSE. Soft clauses of weight 0 are not stored; empty soft clauses
// are not stored either, their weight goes to fixed_soft_cost (every
// assignment pays it); an empty hard clause sets empty_hard_clause (no
// assignment is feasible) and is not stored.
constexpr int64_t HARD_CLAUSE = -1;
extern bool formula_weighted;
extern int64_t* clause_soft_weight;
extern int num_hard_clauses;
extern int64_t total_soft_weight;  // of the stored soft clauses, below 2^63
extern int64_t fixed_soft_cost;
extern bool empty_hard_clause;

// Per clause: its literals in the order they first occur in the file (null
// for an empty clause; every reader goes by clause_lit_count).
extern lit_occurrence** clause_lit;
extern int* clause_lit_count;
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

// Per variable: its occurrences, by ascending clause number.
extern var_occurrence** var_lit;
extern int* var_lit_count;
// In a large formula whose variables mostly occur up to OCC_SLOT_SIZE times,
// var_lit[v] of such a variable is occ_slots + v * OCC_SLOT_SIZE: where a
// flip's variable keeps its occurrences is known from the variable alone,
// without waiting for var_lit[v] to arrive from memory. Null otherwise.
constexpr int OCC_SLOT_SIZE = 16;
extern const var_occurrence* occ_slots;
// v's slot (only while occ_slots is set).
inline const var_occurrence* occ_slot(int v) { return occ_slots + static_cast<std::ptrdiff_t>(v) * OCC_SLOT_SIZE; }
// Per variable: the variables sharing a clause with it, each once, walked
// by var_neighbor_count.
extern int** var_neighbor;
extern int* var_neighbor_count;

// Outcome of reading an instance.
enum parse_status {
    PARSE_OK,
    PARSE_TOO_MANY_VARS,     // num_vars above MAX_VARS - 1
    PARSE_TOO_MANY_CLAUSES,  // num_clauses above MAX_CLAUSES - 1
    PARSE_NO_PROBLEM_LINE,   // no line starting with 'p'
    PARSE_LITERAL_OUT_OF_RANGE,
    PARSE_MALFORMED,  // (WCNF) a rule of the format broken; the detail says which, where
};


// Rebuilds var_neighbor/var_neighbor_count, releasing any previous lists.
// init builds them for formulas that fit the cache only: on larger ones a
// flip meets the same variables in the same order by walking the flipped
// variable's clauses, which it reads anyway.
void build_neighbor_relation();

// The most literals the clauses of one variable hold together (the sum of
// their lengths), over all variables; 0 for a formula without literals.
uint64_t max_var_reach();

// Releases every table of the store and of the neighbour lists.
void free_memory();

}  // namespace minfalse
