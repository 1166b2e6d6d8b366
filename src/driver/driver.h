// The startup of every program of the solver (minfalse, minfalse-mpi, the
// measuring aid): the clock and the stop handlers, the command line, the
// loading of the instance and its error lines, the answers that need no
// search (an empty hard clause), then the run itself: one search in this
// process, a forked group (-j), or this rank's part of an MPI job.
#pragma once

#include <cstdint>

#include "formula/formula.h"
#include "run/clock.h"
#include "run/settings.h"

namespace minfalse {

// Limits that no option sets: lowered by tests and the measuring aid.
struct run_limits {
    uint64_t step_cap = STEP_CAP;
    uint64_t max_tries = MAX_TRIES;
};

// How the searches are spread when they are the ranks of an MPI job
// (minfalse-mpi); the startup runs in this process otherwise.
class rank_job {
public:
    virtual int rank() const = 0;
    // True when every rank loaded the instance (a collective call).
    virtual bool all_loaded(bool loaded) = 0;
    // After the loading, on rank 0: the output is about to come.
    virtual void before_output(const formula& f) { (void)f; }
    virtual int run(const run_settings& settings, const formula& f, cpu_clock& clock) = 0;

protected:
    ~rank_job() = default;
};

// The whole run, as main: returns 0 after a search or an answer, -1 when the
// command line is wrong or the instance cannot be read. job: the MPI job
// this process is a rank of, or null.
int solver_main(int argc, char** argv, const run_limits& limits = {}, rank_job* job = nullptr);

}  // namespace minfalse
