// The local search as its callers see it: one search over one formula, run
// try by try. Everything it keeps (tables, weights, stacks, the random
// sequence, the best record) lives in a search_state behind it, the
// engine's own header (search_state.h), which only the engine's files and
// its tests include.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>

#include "formula/formula.h"
#include "search/events.h"
#include "search/weighting.h"

namespace minfalse {

struct search_state;

class search_run {
public:
    // The formula is read, never changed, and must outlive the search.
    explicit search_run(const formula& f);
    ~search_run();
    search_run(const search_run&) = delete;
    search_run& operator=(const search_run&) = delete;

    // Before the first try of a run: the random sequence seeded, no best
    // recorded yet.
    void begin_search_run(uint32_t seed);

    // The weighting of the tries from the next one on (the defaults unless
    // set).
    void set_weighting(const walk_weighting& w);

    // Starts a try: from a random assignment; from the given one (entry v
    // for variable v, 0 or 1); or, for a weighted formula, from an
    // assignment that satisfies every hard clause (a SAT solver's model),
    // with the hard clauses weighted up so that the search keeps them while
    // it trades soft clauses.
    void init();
    void init_from(const int* values);
    void init_from_feasible(const int* values);

    // One try, after init: records every new best and reports it to events
    // until nothing can improve or events.checkpoint says to stop. A raised
    // stop flag cuts the running block of flips short.
    void local_search(search_events& events, const volatile sig_atomic_t& stop);

    // Every falsified clause is empty: the best is optimal, the search over.
    bool search_is_final() const;
    // The cost of the current assignment (falsified clauses, or falsified
    // soft weight plus the formula's fixed cost), and for a weighted
    // formula its falsified hard clauses.
    int64_t current_cost() const;
    int hard_falsified() const;
    // Entry v for variable v: the last record's assignment, the current one.
    const int* best_assignment() const;
    const int* current_assignment() const;
    // Flips of the running (or last) try; the counter itself, so that a
    // scripted clock can follow it.
    const uint64_t& flips() const;

private:
    std::unique_ptr<search_state> state_;
};

}  // namespace minfalse
