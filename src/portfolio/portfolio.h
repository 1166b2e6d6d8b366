// Several searches of one instance at once, as one solver: one process per
// search, forked after the instance is read, seeded seed, seed+1, ...; the
// parent writes the one output stream (the same protocol as a single run,
// over the group's best) and the closing block, with a line per search.
//
// Processes, not threads: the search keeps its state in global tables, and a
// forked child gets its own copy of them while sharing the formula store
// copy-on-write (it is read-only once loaded), so no search code changes and
// no search pays for synchronisation between flips.
#pragma once

#include "driver/settings.h"

namespace minfalse {

// The number of searches for a jobs setting: 0 means one per online core.
int searches_for_jobs(int jobs);

// Runs searches_for_jobs(settings.jobs) searches of the loaded instance and
// writes the merged output; returns the exit status (0). The caller has
// recorded the start of the run, installed the stop handlers and loaded the
// instance, as for a single search.
int run_portfolio(const run_settings& settings);

}  // namespace minfalse
