// One search: the tries loop and the checkpoint of every mode. The single
// run is a group of one whose writer is in the same process; a forked
// search or an MPI rank reports through its channel in the same way.
#pragma once

#include <cstdint>

#include "engine/sat_partner.h"
#include "formula/formula.h"
#include "run/budget.h"
#include "run/clock.h"
#include "run/settings.h"
#include "search/weighting.h"
#include "solve/channel.h"

namespace minfalse {

// The search's weighting from a run's tunables.
walk_weighting walk_weighting_of(const tunables& t);

// Runs the search seeded seed (its own state: init() here), until the CPU
// budget, a final answer, a stop from the group or a stop signal; saves its
// best, reports the end through the channel and returns how it ended.
// clock's start is the start of the run. index: the search's place in the
// group (0 for the single run, the first forked search, rank 0), which
// gives it its SAT solver's role or none (schedule/schedule.h). start: the
// assignment of the first try (entry v for variable v, 0 or 1), or null for
// a random one. budget: what ends the run besides its answer, its clock
// being clock; null for the programs' (settings.cpu_limit in whole seconds,
// the stop signals when the group watches them, the group's stop). kept:
// the engine a library's solver keeps across solves, for the cores' role.
search_end run_member(const run_settings& settings, const formula& f, uint32_t seed, group_channel& group,
                      cpu_clock& clock, int index, const int* start = nullptr, run_budget* budget = nullptr,
                      kept_engine* kept = nullptr);

}  // namespace minfalse
