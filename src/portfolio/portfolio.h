// Several searches of one instance at once, as one solver: one process per
// search, forked after the instance is read, seeded seed, seed+1, ...; the
// parent writes the one output stream (the same protocol as a single run,
// over the group's best) and the closing block, with a line per search.
//
// Processes: a forked child shares the formula copy-on-write (nothing
// changes it once loaded) and makes its own search_state, and no search
// pays for synchronisation between flips.
#pragma once

#include "driver/settings.h"
#include "formula/formula.h"

namespace minfalse {

// The number of searches for a jobs setting: 0 means one per online core.
int searches_for_jobs(int jobs);

// Runs searches_for_jobs(settings.jobs) searches of the loaded instance and
// writes the merged output; returns the exit status (0). The caller has
// recorded the start of the run, installed the stop handlers and loaded the
// instance, as for a single search.
int run_portfolio(const run_settings& settings, const formula& instance);

}  // namespace minfalse
