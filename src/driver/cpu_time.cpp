/*
 * Measures CPU time as the difference of two process-time snapshots: record_start fills start and
 * each elapsed call refills stop, so record_start must come first.
 */
#include "driver/cpu_time.h"

#include <unistd.h>

namespace minfalse {

struct tms start;
struct tms stop;

void real_process_times(struct tms* into) { times(into); }
void (*read_process_times)(struct tms* into) = real_process_times;
const uint64_t* running_flips = nullptr;

namespace {

int64_t ticks_per_second() {
    static const int64_t ticks = sysconf(_SC_CLK_TCK);
    return ticks;
}

int64_t ticks_between(const struct tms& from, const struct tms& to) {
    // The time of waited-for children (tms_cutime, tms_cstime) is left out.
    return static_cast<int64_t>(to.tms_utime - from.tms_utime) + static_cast<int64_t>(to.tms_stime - from.tms_stime);
}

}  // namespace

void record_start() { read_process_times(&start); }

int64_t elapsed_cpu_ticks() {
    read_process_times(&stop);
    return ticks_between(start, stop);
}

double elapsed_cpu_seconds() {
    return static_cast<double>(elapsed_cpu_ticks()) / static_cast<double>(ticks_per_second());
}

// At 100 ticks per second, 299 ticks give 2.
int64_t elapsed_whole_cpu_seconds() { return elapsed_cpu_ticks() / ticks_per_second(); }

// Takes no new measurement, so it repeats the time of the last elapsed call.
double seconds_at_stop() {
    return static_cast<double>(ticks_between(start, stop)) / static_cast<double>(ticks_per_second());
}

}  // namespace minfalse
