/*
 * Runs one search and the writer of its output in the same process. The channel turns the search's
 * calls into notes for the writer and figures in slot 0 of the board. The same channel serves
 * search 0 of a larger group, where the closing block is left to the group's owner.
 */
#include "portfolio/single.h"

#include <cstdio>

#include "formula/formula.h"
#include "portfolio/local_writer.h"
#include "run/output.h"
#include "run/report.h"
#include "run/stop.h"
#include "solve/member.h"

namespace minfalse {

local_writer_channel::local_writer_channel(const run_settings& settings, const formula& f, int searches,
                                           std::function<void(int)> request_other, bool single_run)
    : settings_(settings),
      board_(searches, f.num_vars),
      writer_(settings, f, board_, searches,
              [this, request_other](int i) {
                  // Search 0 is in this process, so a request to it is only a flag in its slot;
                  // requests to the others go out through request_other.
                  if (i == 0)
                      board_.slot(0).save_request.store(1);
                  else
                      request_other(i);
              }),
      ended_(static_cast<size_t>(searches), "lost"),
      single_run_(single_run) {}

void local_writer_channel::save(const int* values, const saved_stats& stats) {
    // Kept for the finished note: the writer prints a due v line then only if this cost equals its
    // best.
    saved_cost_ = stats.cost;
    // Passes the pointer on without a copy, so the values must outlive the closing block.
    if (single_run_)
        writer_.keep_in_process(values, stats);
    else
        board_.save(0, values, stats);
}

void local_writer_channel::refresh() { stop_if_output_closed(); }

void local_writer_channel::progress(int64_t best_cost, uint64_t flips, int64_t cpu_ticks) {
    slot_header& s = board_.slot(0);
    s.best_cost.store(best_cost, std::memory_order_relaxed);
    s.flips.store(flips, std::memory_order_relaxed);
    s.cpu_ticks.store(cpu_ticks, std::memory_order_relaxed);
}

void local_writer_channel::progress_line(const progress_figures& figures) {
    // A group writes no progress lines: whose would they be?
    if (settings_.verbose && single_run_) print_progress(figures);
}

void local_writer_channel::sat_progress_line(const sat_progress_figures& figures) {
    if (settings_.verbose && single_run_) print_sat_progress(figures);
}

void local_writer_channel::finish(search_end how) {
    board_.slot(0).ended.store(static_cast<int>(how));
    ended_[0] = end_name(static_cast<int>(how));
    // Must precede close(): a v line written here is recorded, so the closing block does not print
    // it again.
    writer_.note({0, member_note::finished, saved_cost_});
    if (single_run_) close(stop_requested());
}

// The single run's closing block, written by the writer as at any end;
// writing it takes no memory (stdout's buffer is there since the first o
// line). An MPI job's rank 0 cannot gather the other ranks now.
int local_writer_channel::last_words(const int* values, const saved_stats& stats) {
    // -1 tells the caller that no closing block was written.
    if (!single_run_) return -1;
    std::printf("c out of memory\n");
    saved_cost_ = stats.cost;
    writer_.keep_in_process(values, stats);
    ended_[0] = end_name(static_cast<int>(search_end::memory));
    writer_.note({0, member_note::finished, saved_cost_});
    // Passing true makes an unweighted run print its best v line if it is not out yet, even under
    // the default budget.
    close(true);
    return 0;
}

int run_single(const run_settings& settings, const formula& f, cpu_clock& clock) {
    local_writer_channel channel(settings, f, 1, [](int) {}, true);
    run_member(settings, f, settings.seed, channel, clock, 0);
    return 0;
}

}  // namespace minfalse
