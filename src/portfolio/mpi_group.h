// Searches as the ranks of an MPI job: rank r runs the search seeded
// seed + r on its own copy of the instance; rank 0 also writes the one
// output stream (group_writer) from the notes of every rank. Nothing is sent
// or looked at between flips, and no send is ever waited for during the
// search: ranks post their notes (the last new best of each block of flips)
// and saves at their checkpoints, and look at what came from rank 0 (the
// group's best, the phase, a stop, a request for their assignment) there
// too; an assignment travels only when rank 0 needs it.
#pragma once

#include "formula/formula.h"
#include "run/clock.h"
#include "run/settings.h"

namespace minfalse {

// The whole job for this rank, after MPI_Init and the loading of the
// instance on every rank: returns the exit status.
int run_mpi_group(const run_settings& settings, const formula& f, int rank, int ranks, cpu_clock& clock);

}  // namespace minfalse
