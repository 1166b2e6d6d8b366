/*
 * Turns the search's events into output lines and decides when a try ends. New costs arrive
 * through new_best, while checkpoint measures time and steps, moves the try to its second phase
 * and returns false to end it. Both share the phase flag and the best and written costs, which let
 * a closing call add a missing v line.
 */
#include "driver/protocol.h"

#include "driver/cpu_time.h"
#include "driver/output.h"
#include "driver/report.h"
#include "driver/stop.h"
#include "search/search_state.h"

namespace minfalse {

void run_protocol::start_try() {
    second_phase_ = false;
    if (settings_.verbose) try_start_ = elapsed_cpu_seconds();
}

void run_protocol::write_best() {
    if (weighted_) return;  // written with the closing block
    print_assignment(search_.best_assignment(), search_.f.num_vars);
    written_cost_ = best_cost_;
}

void run_protocol::new_best(int64_t cost, bool final) {
    best_cost_ = cost;
    print_cost_line(cost);
    best_time_ = elapsed_cpu_seconds();
    if (second_phase_ || final) write_best();
}

bool run_protocol::checkpoint(uint64_t steps) {
    // A search can go minutes without writing a line, and only a write
    // would show that nobody reads the output any more.
    stop_if_output_closed();
    int64_t seconds = elapsed_whole_cpu_seconds();
    if (settings_.verbose) progress(steps);
    // The limit is tested before the phase change, so a try ended here writes no v line;
    // write_best_if_not_out can still do it.
    if (seconds >= settings_.cpu_limit || stop_requested()) return false;
    if (!second_phase_ && (seconds >= settings_.print_start || steps > settings_.step_cap)) {
        second_phase_ = true;
        write_best();
    }
    // Passing the cap changes phase and ends the try in one call: with a cap of 1000, step 1001
    // writes the best and returns false.
    return !(second_phase_ && steps > settings_.step_cap);
}

void run_protocol::progress(uint64_t steps) {
    double now = seconds_at_stop();
    // start_try leaves last_progress_ alone, so the one-second spacing also holds across tries.
    if (now < last_progress_ + 1.0) return;
    last_progress_ = now;
    progress_figures figures;
    figures.cpu_seconds = now;
    figures.flips = steps;
    figures.flips_per_second = now > try_start_ ? static_cast<double>(steps) / (now - try_start_) : 0.0;
    figures.cost = search_.current_cost();
    figures.best_cost = best_cost_;
    figures.weighted = weighted_;
    figures.hard_falsified = search_.hard_unsat_count;
    print_progress(figures);
}

void run_protocol::write_best_if_not_out() {
    // For a weighted formula written_cost_ stays -1, so write_best is called but returns at once.
    if (best_cost_ >= 0 && written_cost_ != best_cost_) write_best();
}

}  // namespace minfalse
