// The output protocol of a run, as the search's events drive it:
//   o N      each new best cost, at once;
//   v ...    the best assignment: when it is final, once the print point is
//            passed (and with every later new best), and when a stop
//            signal ends the run before that line is out;
// and the budget: each checkpoint measures the CPU time and ends the try at
// the limit or on a stop request.
//
// Two phases per try: until the print point (or the step cap) only o lines,
// then a v line of the best so far and one with every new best, so that from
// then on the last v line is always the best recorded.
//
// A weighted formula writes o lines only (each new feasible best); its one
// v line comes with the closing block (report.h).
//
// With settings.verbose, a checkpoint at least a CPU second after the last
// progress line writes another (report.h, print_progress).
#pragma once

#include <cstdint>

#include "driver/settings.h"
#include "search/events.h"
#include "search/search_state.h"

namespace minfalse {

class run_protocol final : public search_events {
public:
    run_protocol(const run_settings& settings, const search_state& search)
        : settings_(settings), search_(search), weighted_(search.f.formula_weighted) {}

    // Every try starts in the first phase.
    void start_try();

    void new_best(int64_t cost, bool final) override;
    bool checkpoint(uint64_t steps) override;

    // Writes the best assignment unless the last v line already holds it.
    void write_best_if_not_out();

    bool has_best() const { return best_cost_ >= 0; }
    int64_t best_cost() const { return best_cost_; }
    double best_time() const { return best_time_; }  // CPU seconds at the last record

private:
    void write_best();

    void progress(uint64_t steps);

    const run_settings& settings_;
    const search_state& search_;
    const bool weighted_;
    bool second_phase_ = false;
    double last_progress_ = 0.0;  // CPU seconds at the last progress line
    double try_start_ = 0.0;      // CPU seconds at the start of the try (verbose only)
    int64_t best_cost_ = -1;
    int64_t written_cost_ = -1;  // cost of the last v line written, -1 before any
    double best_time_ = 0.0;
};

}  // namespace minfalse
