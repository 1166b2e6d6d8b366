// The single run: a group of one search whose writer is in the same
// process. The search tells each new best at once and the writer writes it
// at once, so the output is the protocol of every mode with no group around
// it (no line per search).
#pragma once

#include "formula/formula.h"
#include "run/clock.h"
#include "run/settings.h"

namespace minfalse {

// Runs the search seeded settings.seed on the loaded instance and writes the
// output; returns the exit status (0). clock's start is the start of the run.
int run_single(const run_settings& settings, const formula& f, cpu_clock& clock);

}  // namespace minfalse
