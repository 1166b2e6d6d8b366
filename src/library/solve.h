// One solve inside a library: a formula in memory, a budget of the calling
// thread's CPU time and of flips, a stop the caller polls, and no output.
// The search and its SAT partner run as in the programs (one search, the
// first of its run), reporting to a channel that keeps the answer instead
// of writing it; the answer is recounted before it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "run/budget.h"
#include "run/tunables.h"

namespace minfalse {

class core_engine;

// The return codes of the incremental MaxSAT interface.
enum solve_status : int {
    SOLVE_INTERRUPTED = 0,  // stopped with no assignment satisfying the hard clauses
    SOLVE_FEASIBLE = 10,    // an assignment satisfying the hard clauses, not proved optimal
    SOLVE_INFEASIBLE = 20,  // proved: the hard clauses (with the assumptions) have no solution
    SOLVE_OPTIMAL = 30,     // an assignment proved optimal
    SOLVE_ERROR = 40,       // bad use or bad input; the outcome's error says which
};

// A solve that cannot prove its answer optimal ends at this much CPU time of
// the calling thread unless told otherwise.
constexpr double DEFAULT_SOLVE_SECONDS = 10.0;

// A solve's tunables unless its caller sets them: the table's defaults,
// but no head start of the local search before the SAT solver's first
// turn. A library's callers solve many small formulas, which the SAT solver
// proves at once.
inline tunables solve_tunables() {
    tunables t;
    t.sat_head_start = 0;
    return t;
}

struct solve_limits {
    uint32_t seed = 1;
    double cpu_seconds = DEFAULT_SOLVE_SECONDS;  // of the calling thread; 0: no limit
    uint64_t flips = 0;                          // 0: no limit; else checked every 10,000 flips
    bool sat = true;                             // the SAT partner on weighted formulas
    tunables tune = solve_tunables();
};

// Empty when the limits can be used, else what is wrong with them: a CPU
// time that is negative, NaN or infinite (a caller's mistake, a deadline
// already past, a division gone wrong, so it is refused rather than read as
// "no limit", which only 0 means), or a tunable out of its range.
std::string check_limits(const solve_limits& limits);

struct solve_outcome {
    int status = SOLVE_INTERRUPTED;
    // The best assignment's cost (falsified soft weight, or falsified clauses
    // of a CNF formula); -1 without one.
    int64_t cost = -1;
    std::vector<int> values;  // entry v for variable v (0 or 1); empty without an assignment
    std::string error;        // SOLVE_ERROR: what is wrong
    uint64_t flips = 0;
    double cpu_seconds = 0.0;
};

// Polled at every checkpoint of the search and often during a SAT call; true
// stops the solve.
using stop_poll = std::function<bool()>;

// Called at each new best of a solve, with its cost (strictly lower than
// the one before in the same solve) and the CPU seconds of the solve so
// far; true stops the solve at the search's next checkpoint, with its best
// by then (that one or lower), and no more calls.
using improvement_callback = std::function<bool(int64_t cost, double cpu_seconds)>;

// Solves a loaded formula (limits refused by check_limits give SOLVE_ERROR
// with its message), within the CPU time of the calling thread and the
// flips of limits and the stop. start: the first try's assignment (entry v
// for variable v, 0 or 1; num_vars + 1 entries), or null for a random one.
solve_outcome solve_formula(const formula& f, const solve_limits& limits, const int* start, const stop_poll& stop);

// What a library's solver gives one solve beyond the formula and limits.
struct solve_extras {
    const int* start = nullptr;  // as solve_formula's
    // The caller's core engine, loaded with the same formula (and its
    // assumptions set), which the SAT solver's cores then use and keep
    // across solves; null for a new one.
    core_engine* engine = nullptr;
    bool engine_failed = false;  // set when it ran out of memory: not to be used again
    // Costs the caller has already heard of: the callback hears only lower
    // ones (-1: none yet).
    int64_t told = -1;
    improvement_callback on_improvement;  // empty for none
};

// Solves within a budget of the caller's (its clock, CPU time, flips and
// stop; limits.cpu_seconds and limits.flips are its business, not looked
// at here), which the caller may have used before (the CPU time counts
// from its clock's start) and which this solve's own end joins as its
// group stop.
solve_outcome solve_in_budget(const formula& f, const solve_limits& limits, run_budget& budget, solve_extras& extras);

// The budget of limits and stop on clock (started): the library's own.
void set_budget(run_budget& budget, const solve_limits& limits, const stop_poll& stop);

// Reads a DIMACS CNF or WCNF file (compressed too) with the program's
// readers and solves it. A file that cannot be used gives SOLVE_ERROR with
// the program's message (without the "c " of its comment lines); so do
// limits refused by check_limits, with its message, before the file is read.
solve_outcome solve_file(const char* path, const solve_limits& limits, const stop_poll& stop);

}  // namespace minfalse
