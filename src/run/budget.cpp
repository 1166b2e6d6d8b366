#include "run/budget.h"

#include <cmath>

#include "run/settings.h"
#include "run/stop.h"

namespace minfalse {

void run_budget::set_whole_seconds(int64_t seconds) {
    const int64_t per_second = cpu_ticks_per_second();
    tick_limit_ = seconds >= UNLIMITED_CPU_SECONDS || seconds > INT64_MAX / per_second ? 0 : seconds * per_second;
    // Spent at once (0 is "none" in ticks): the first checkpoint ends it,
    // as a limit of 0 whole seconds always did.
    if (seconds <= 0) tick_limit_ = INT64_MIN;
}

void run_budget::set_seconds(double seconds) {
    const double ticks = std::ceil(seconds * static_cast<double>(cpu_ticks_per_second()));
    tick_limit_ = !(ticks > 0) || ticks >= static_cast<double>(INT64_MAX) ? 0 : static_cast<int64_t>(ticks);
}

run_budget::verdict run_budget::between_tries() {
    if (tick_limit_ != 0 && clock_.elapsed_ticks() >= tick_limit_) return spent;
    return signals_ && stop_requested() ? stopped : running;
}

// A stop once asked stays asked: a caller's terminate callback is not
// asked again after it said stop.
bool run_budget::stop_asked() const {
    if (!stop_seen_) stop_seen_ = (signals_ && stop_requested()) || (stop_ && stop_()) || (group_stop_ && group_stop_());
    return stop_seen_;
}

}  // namespace minfalse
