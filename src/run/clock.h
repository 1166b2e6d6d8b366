// CPU time of the process (user plus system), counted from the start of the
// run. One clock per process that searches or writes: the startup makes it,
// and a forked search moves its start so that its budget still counts the
// reading done before the fork.
#pragma once

#include <sys/times.h>

#include <cstdint>

namespace minfalse {

// Where process times come from: times() in the shipped program; tests put a
// scripted clock here to drive the time phases without waiting. A seam of
// the process, not of one run.
extern void (*read_process_times)(struct tms* into);
void real_process_times(struct tms* into);
// The flip count of the try running in this process, for a scripted clock
// that reads it: set by the tries loop while a search on a process clock
// runs, null otherwise. (A library's solves have clocks of their own
// threads and leave it alone, so that solves in several threads never
// write it at once.)
extern const uint64_t* running_flips;

// CPU time of the calling thread alone, in the fields of process times (as
// user time): the clock of a solve inside a library, where other threads of
// the host spend the process's time too.
void thread_times(struct tms* into);

int64_t cpu_ticks_per_second();

class cpu_clock {
public:
    cpu_clock() = default;
    // A clock that reads source instead of read_process_times.
    explicit cpu_clock(void (*source)(struct tms*)) : source_(source) {}

    // The first reading: the start of the run.
    void record_start() { read(&start_); }

    // Whether the clock reads the process's time (read_process_times).
    bool reads_process_times() const { return source_ == nullptr; }

    // Moves the start so that elapsed time counts what the process at_fork
    // describes (the parent at the fork) as already spent, then this
    // process's own time: a forked search's budget starts with the run's.
    void continue_from_fork(const struct tms& parent_at_fork);

    // Measures; CPU ticks since the start.
    int64_t elapsed_ticks();
    // Measures; seconds as doubles (reported times).
    double elapsed_seconds();
    // Measures; whole seconds, truncated (budget checks).
    int64_t elapsed_whole_seconds() { return elapsed_ticks() / cpu_ticks_per_second(); }
    // Seconds between the start and the last measurement, without measuring.
    double seconds_at_last() const;

private:
    void read(struct tms* into) const { (source_ != nullptr ? source_ : read_process_times)(into); }

    void (*source_)(struct tms*) = nullptr;  // null: read_process_times
    struct tms start_ = {};
    struct tms last_ = {};
};

}  // namespace minfalse
