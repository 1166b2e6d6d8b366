// Several searches of one instance at once, as one solver: one process per
// search, forked after the instance is read, seeded seed, seed+1, ...; the
// parent writes the one output stream (the same protocol as a single run,
// over the group's best) and the closing block, with a line per search.
//
// Processes, not threads: each search makes its own search_state in its own
// process while the formula, which nothing changes after loading, is shared
// copy-on-write; a search that dies is named in the closing block instead of
// taking the run with it; and no search pays for synchronisation between
// flips.
#pragma once

#include "formula/formula.h"
#include "run/clock.h"
#include "run/settings.h"

namespace minfalse {

// The number of searches for a jobs setting: 0 means one per online core.
int searches_for_jobs(int jobs);

// Runs searches_for_jobs(settings.jobs) searches of the loaded instance and
// writes the merged output; returns the exit status (0). The caller has
// started clock, installed the stop handlers and loaded the instance, as for
// a single search, and frees the instance afterwards.
int run_portfolio(const run_settings& settings, const formula& f, const cpu_clock& clock);

}  // namespace minfalse
