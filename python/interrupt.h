// Ctrl-C during a solve. Python runs its signal handlers on the main thread
// only, and only between steps of its own code: a solve that runs in C++
// without the GIL would keep a KeyboardInterrupt waiting until the solve
// ends, which with no budget may be never. So on the main thread the
// solve's stop poll takes the GIL now and then and runs the pending
// handlers; when one raises, the solve stops, and the exception is raised
// once the solve has returned.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>

#include "library/solve.h"

namespace minfalse::python {

class signal_watch {
public:
    // With the GIL held, on the thread that will solve.
    signal_watch();

    // The solve's stop poll, called without the GIL; empty off the main
    // thread, where no handler would run.
    stop_poll poll();

    // With the GIL held, after the solve: raises what a handler raised.
    void raise_if_interrupted() const;

private:
    bool poll_now();

    bool main_thread_;
    bool interrupted_ = false;
    std::chrono::steady_clock::time_point next_check_;
};

}  // namespace minfalse::python
