// CPU time of the process (user plus system), counted from start.
#pragma once

#include <sys/times.h>

#include <cstdint>

namespace minfalse {

extern struct tms start;  // filled once, as the first act of the run
extern struct tms stop;   // refilled by every measurement

// Where process times come from: times() in the shipped program; tests put a
// scripted clock here to drive the time phases without waiting.
extern void (*read_process_times)(struct tms* into);
void real_process_times(struct tms* into);
// The flip count of the try running in this process, for a scripted clock
// that reads it: set by whoever runs a search while it runs, null otherwise.
extern const uint64_t* running_flips;

void record_start();

// Measures into stop; CPU ticks since start.
int64_t elapsed_cpu_ticks();

// Seconds since start divided as doubles (reported times).
double elapsed_cpu_seconds();

// Seconds since start divided as integers, truncated (budget checks).
int64_t elapsed_whole_cpu_seconds();

// CPU seconds between start and the last measurement in stop, as a double.
double seconds_at_stop();

}  // namespace minfalse
