// A run's settings: one value, built once by the startup (from the command
// line) and passed to what needs it. The defaults are the solver's own
// behaviour with no option.
#pragma once

#include <cstdint>

#include "run/tunables.h"

namespace minfalse {

constexpr uint32_t DEFAULT_SEED = 1;
constexpr int64_t DEFAULT_CPU_LIMIT = 296;    // CPU seconds
constexpr int64_t DEFAULT_PRINT_START = 240;  // CPU seconds
constexpr uint64_t STEP_CAP = 9223372036854775805ULL;
constexpr uint64_t MAX_TRIES = 9223372036854775807ULL;
// The CPU limit of a run without one (--time-limit=0): it goes on until it
// can do no better or a stop signal comes. 2^40 s (35000 years) is never
// reached, and stays far from overflowing where it is turned into clock
// ticks (the SAT solver's deadline) at any tick rate up to millions a
// second (Linux counts 100).
constexpr int64_t UNLIMITED_CPU_SECONDS = int64_t{1} << 40;

// The point from which every new best is written with its v line, for a
// CPU limit: the same share of the budget as 240 s is of 296 s, rounded
// down, so the default limit keeps 240.
constexpr int64_t print_start_for(int64_t cpu_limit) { return cpu_limit / 296 * 240 + cpu_limit % 296 * 240 / 296; }
static_assert(print_start_for(DEFAULT_CPU_LIMIT) == DEFAULT_PRINT_START);

// What the SAT solver beside a search does (engine/sat_partner.h): lower
// bounds from cores, or assignments below the best cost; the values of the
// tunable sat-role.
enum class sat_role : int64_t { cores = 0, below_best = 1 };

struct run_settings {
    uint32_t seed = DEFAULT_SEED;
    int64_t cpu_limit = DEFAULT_CPU_LIMIT;      // the search ends at this many CPU seconds
    int64_t print_start = DEFAULT_PRINT_START;  // from here on every new best is written whole
    // (Without a limit both are UNLIMITED_CPU_SECONDS: no end by time, and
    // no print point.)
    bool verbose = false;                       // a progress line about once per CPU second
    int jobs = 1;                               // searches at once; 0: one per online core
    // A forked group's searches exchange bests, bounds and ends only at
    // fixed points of their work (--deterministic).
    bool deterministic = false;
    // --memory-limit in MB, when given (0: no budget at all); without it
    // the budget comes from the process's limits (run/memory_budget.h).
    bool memory_limit_given = false;
    uint64_t memory_limit_mb = 0;
    // The budget in bytes the run keeps to, 0 for none: set by the driver.
    uint64_t memory_budget = 0;
    bool memory_budget_address_space = false;  // RLIMIT_AS's, not of resident memory
    // Weighted formulas: the first search of the run has a SAT solver beside
    // it (feasible starts, better assignments, proofs); --no-sat: off.
    bool sat = true;
    // CNF formulas: every clause a soft clause of weight 1, with the SAT
    // solver beside the first search as for weighted formulas (--sat).
    bool cnf_sat = false;
    // The constants a user may tune (tunables.h), at their defaults unless
    // --set or the library's setter changed them.
    tunables tune;
    // --set named sat-head-start (else --sat makes it 0).
    bool head_start_given = false;
    // A try that passes the step cap ends at that checkpoint, and the cap
    // counts as the print point. Lowered only by tests and the measuring aid,
    // as is the number of tries.
    uint64_t step_cap = STEP_CAP;
    uint64_t max_tries = MAX_TRIES;
    const char* instance = nullptr;             // the path as given

    sat_role role() const { return static_cast<sat_role>(tune.sat_role); }
    void set_role(sat_role r) { tune.sat_role = static_cast<int64_t>(r); }
};

}  // namespace minfalse
