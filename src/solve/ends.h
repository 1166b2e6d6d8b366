// How a search ended, and what its saved best came with: what every caller
// of a search reads of it (the single run, a group's writer through the
// board, a library's solve).
#pragma once

#include <cstdint>

#include "run/memory_budget.h"
#include "run/report.h"

namespace minfalse {

// memory: an allocation failed for good; the search's best was saved and
// the process ended there (its last words, util/memory.h).
enum class search_end : int { running = 0, budget = 1, solved = 2, stopped = 3, memory = 4 };

// How a search ended, as its line in the closing block says it; any other
// value is a search that died.
inline const char* end_name(int ended) {
    switch (static_cast<search_end>(ended)) {
        case search_end::budget: return "budget";
        case search_end::solved: return "solved";
        case search_end::stopped: return "stopped";
        case search_end::memory: return "out of memory";
        case search_end::running: break;
    }
    return "lost";
}

// What a saved assignment came with: the statistics of the closing block.
struct saved_stats {
    int64_t cost = -1;  // -1: nothing saved yet
    uint64_t tries = 0;
    uint64_t steps = 0;  // of the try that holds the record
    double best_time = 0.0;
    double total_time = 0.0;
    sat_figures sat;  // of the search's SAT solver, if it has one
    memory_figures memory;
};

// What a search of a deterministic group shows the others at an exchange
// (solve/channel.h), and what they make of all of them.
struct epoch_state {
    int64_t cost = -1;   // its best, -1 for none
    int64_t lower = -1;  // its lower bound, -1 for none
    int proof = 0;       // 1: its best is proved optimal; 2: no assignment satisfies the hard clauses
};
struct epoch_view {
    int64_t best = -1;  // the group's best
    int holder = -1;    // the search that tells it: a prover first, else the first with the best
    int64_t lower = -1;
    bool end = false;   // a proof, or the bounds met: every search ends here
};

}  // namespace minfalse
