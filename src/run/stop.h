// Stopping on SIGTERM and SIGINT. Evaluation harnesses send SIGTERM shortly
// before SIGKILL and expect the best answer so far on standard output.
//
// - Before a best assignment exists (reading the instance, building the
//   neighbour lists), a signal ends the process at once, killed by that
//   signal, with no result line.
// - Once the search runs, the first signal only raises a flag. The search
//   reads it between flips and goes to its checkpoint at once, where the
//   driver ends it as if the budget had just been spent; the driver then
//   writes the best assignment if its v line is not out yet, and the closing
//   block, and exits with status 0.
// - A second signal ends the process at once, killed by that signal.
#pragma once

#include <csignal>

namespace minfalse {

// The signal that asked the search to stop, or 0.
extern volatile sig_atomic_t stop_signal;

// Handlers for SIGTERM and SIGINT in their "end at once" mode; the previous
// dispositions are kept for restore_stop_handlers.
void install_stop_handlers();

// From now on the first signal asks for a stop instead of ending the process.
void allow_graceful_stop();

// Puts the dispositions back as install_stop_handlers found them and clears
// the flag (the solver can run more than once in one process, as in tests).
void restore_stop_handlers();

// True once a signal has asked the search to stop.
inline bool stop_requested() { return stop_signal != 0; }

}  // namespace minfalse
