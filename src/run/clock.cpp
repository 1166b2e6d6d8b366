/*
 * Measures CPU time as ticks since a start. A measurement reads the clock's source into last_.
 * seconds_at_last() converts that reading again without taking a new one, so it needs a
 * measurement before it.
 */
#include "run/clock.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace minfalse {

void real_process_times(struct tms* into) { times(into); }
void (*read_process_times)(struct tms* into) = real_process_times;
const uint64_t* running_flips = nullptr;

void thread_times(struct tms* into) {
    struct timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    const int64_t ticks = cpu_ticks_per_second();
    *into = {};
    // Multiplying before dividing keeps the fraction: at 100 ticks a second, 2.35 s gives 200 + 35
    // = 235.
    into->tms_utime = static_cast<clock_t>(static_cast<int64_t>(now.tv_sec) * ticks + now.tv_nsec * ticks / 1000000000);
}

int64_t cpu_ticks_per_second() {
    static const int64_t ticks = sysconf(_SC_CLK_TCK);
    return ticks;
}

namespace {

int64_t ticks_between(const struct tms& from, const struct tms& to) {
    return static_cast<int64_t>(to.tms_utime - from.tms_utime) + static_cast<int64_t>(to.tms_stime - from.tms_stime);
}

double to_seconds(int64_t ticks) { return static_cast<double>(ticks) / static_cast<double>(cpu_ticks_per_second()); }

}  // namespace

void cpu_clock::continue_from_fork(const struct tms& parent_at_fork) {
    struct tms own;
    read(&own);
    // With a start of 10, the parent at 50 and this process at 0, the start becomes -40, so 40
    // ticks count as spent.
    start_.tms_utime = start_.tms_utime - parent_at_fork.tms_utime + own.tms_utime;
    start_.tms_stime = start_.tms_stime - parent_at_fork.tms_stime + own.tms_stime;
}

int64_t cpu_clock::elapsed_ticks() {
    read(&last_);
    return ticks_between(start_, last_);
}

double cpu_clock::elapsed_seconds() { return to_seconds(elapsed_ticks()); }

double cpu_clock::seconds_at_last() const { return to_seconds(ticks_between(start_, last_)); }

}  // namespace minfalse
