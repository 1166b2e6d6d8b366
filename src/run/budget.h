// What ends a run besides its answer, in one object for the programs and
// the library: a CPU time on the run's clock, a number of flips, the
// process's stop signals, and a stop from outside (a group's flag; in a
// library, the caller's terminate call, terminate callback or improvement
// callback). The search asks it at each checkpoint, with that checkpoint's
// clock reading and flips; the SAT solver asks it thousands of times a
// second during its calls, for the stops alone (its turns read the clock
// themselves, once in a while, against tick_limit()).
#pragma once

#include <cstdint>
#include <functional>

#include "run/clock.h"

namespace minfalse {

class run_budget {
public:
    enum verdict : uint8_t {
        running,
        spent,    // the CPU time or the flips
        stopped,  // a stop signal, or the stop from outside
    };

    explicit run_budget(cpu_clock& clock) : clock_(clock) {}
    run_budget(const run_budget&) = delete;
    run_budget& operator=(const run_budget&) = delete;

    cpu_clock& clock() { return clock_; }

    // In whole seconds, as the programs' --time-limit counts them (the
    // budget is spent from the first tick of the last second); at or
    // beyond UNLIMITED_CPU_SECONDS: none.
    void set_whole_seconds(int64_t seconds);
    // In seconds, exact to a tick, rounded up (0: none), as a library's.
    void set_seconds(double seconds);
    // Flips of the whole run (0: none); the search checks them at its
    // checkpoints only.
    void set_flips(uint64_t flips) { flip_limit_ = flips; }
    // Whether the process's stop signals end the run (programs only: a
    // library leaves its host's signals alone).
    void watch_signals(bool on) { signals_ = on; }
    bool watches_signals() const { return signals_; }
    // The stops from outside, polled at every question (unset: none): the
    // caller's (a library's terminate and callbacks), and the group's (the
    // programs' group of searches; in a library, the solve's own end: a
    // proof, or the improvement callback's answer).
    void set_stop(std::function<bool()> stop) { stop_ = std::move(stop); }
    void set_group_stop(std::function<bool()> stop) { group_stop_ = std::move(stop); }

    // The CPU time allowed, in ticks; INT64_MAX for none.
    int64_t tick_limit() const { return tick_limit_ != 0 ? tick_limit_ : INT64_MAX; }

    // At a checkpoint whose clock reading was ticks, after flips flips.
    verdict at(int64_t ticks, uint64_t flips) const {
        if (tick_limit_ != 0 && ticks >= tick_limit_) return spent;
        if (flip_limit_ != 0 && flips >= flip_limit_) return spent;
        return stop_asked() ? stopped : running;
    }
    // Between tries: the CPU time (the clock read now) and the signals.
    verdict between_tries();
    // A stop signal or the stop from outside, without reading the clock.
    bool stop_asked() const;

private:
    cpu_clock& clock_;
    int64_t tick_limit_ = 0;
    uint64_t flip_limit_ = 0;
    bool signals_ = false;
    std::function<bool()> stop_;
    std::function<bool()> group_stop_;
    mutable bool stop_seen_ = false;
};

}  // namespace minfalse
